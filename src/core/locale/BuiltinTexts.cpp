/*
 * Holds the launcher's English texts in a table compiled into the program and finds one by its
 * key. CLocalizer::get turns to it when the current language has no text for a key, so messages
 * stay readable even before a settings file has been loaded. The table is constant and the lookup
 * keeps no state, so threads may ask at the same time without a lock. Each text found is returned
 * as a fresh string that the caller owns.
 */
#include "core/locale/BuiltinTexts.h"

#include <string_view>

namespace launcher {
namespace {

// The views point at string literals, which live as long as the program, so an entry owns no
// memory and the whole table can be constexpr.
struct BuiltinEntry {
    // The lookup does not read this number, so entries need not stand in its order: 2119 comes
    // before 2007.
    int id;  // numbers the texts; kept for reference with the localisation team
    std::string_view key;
    std::string_view text;
};

// Keys must stay unique, because the search stops at the first match and a second entry would not
// be reached. A text with %i is a printf pattern: 42 put into "Updating launcher: %i%%" reads
// "Updating launcher: 42%", so the doubled percent sign has to stay. The \n in these literals is
// already a real line break, unlike the backslash and n in a settings file, which CLocalizer
// converts.
constexpr BuiltinEntry kBuiltinTexts[] = {
    {2000, "INTERNET_ERROR_MSG",
     "(001) An error has occured during the connection to the update server\nCheck your internet connection, "
     "proxy-server and firewall settings."},
    {2001, "FILEACCESS_ERROR_MSG",
     "(002) An error has occured during the access to the game client files!\nFiles could be damaged or blocked by "
     "other application or antivirus."},
    {2002, "UNSUPPORTED_ERROR_MSG",
     "(003) Your current client is not supported by the update server!\nPlease, download final version of the client "
     "or contact our support."},
    {2003, "CORRUPTED_ERROR_MSG",
     "(004) Game client files are corrupted!\nPlease, download final version of the client or contact our support."},
    {2004, "UPDATE_ERROR_MSG",
     "(005) An error has occured during the download!\nInsufficiently disc space, or game files are blocked by other "
     "application or antivirus."},
    {2005, "UPDATE_RESUME_MSG", "(006) An unknown error has occured during the update restore process!"},
    {2006, "UNKNOWN_ERROR_MSG",
     "(007) An unknown error has occured during the client update!\nDownloader could be blocked because of wrong "
     "administration rights."},
    {2112, "LAUNCHER_GET_FILE_SIZE_ERROR_MSG", "(008) An error occurred while getting the file size launcher."},
    {2113, "LAUNCHER_GET_FILE_CONTENT_ERROR_MSG", "(009) There was an error downloading the file launcher."},
    {2114, "CLIENT_GET_FILE_SIZE_ERROR_MSG", "(010) An error occurred while getting the file size client."},
    {2115, "CLIENT_GET_FILE_CONTENT_ERROR_MSG", "(011) There was an error downloading the file client."},
    {2119, "LAUNCHER_TOO_OLD_MSG",
     "(012) This update needs a newer launcher.\nDownload the newest launcher from the game's site and install it "
     "over this one."},
    {2007, "CANCEL_QUESTION_MSG",
     "Do you really want to stop the update?\nYou can continue the update after downloader reboot."},
    {2008, "RESUME_QUESTION_MSG", "The update was interrupted during the last launch. Do you want to restore it?"},
    {2100, "LAUNCHER_CHECKING_STATUS", "Checking version of launcher..."},
    {2101, "LAUNCHER_DOWNLOADING_STATUS", "Updating launcher: %i%%"},
    {2102, "CLIENT_CHECKING_STATUS", "Checking version of client: %i%%"},
    {2111, "CLIENT_DOWNLOADING_STATUS", "Updating client: %i%%"},
    {2103, "TORRENT_DOWNLOADING_STATUS", "Downloading torrent-files..."},
    {2104, "PATCH_DOWNLOADING_STATUS", "Downloading patch for client: %i%%"},
    {2105, "QUEUED_FOR_CHECKING_STATUS", "Preparation for downloading"},
    {2106, "PATCH_EXTRACTING_STATUS", "Extracting patch for client: %i%%"},
    {2107, "PATCH_INSTALLING_STATUS", "Installing patch for client: %i%%"},
    {2108, "RESOURCES_EXTRACTING_STATUS", "Extracting client's resources: %i%%"},
    {2109, "UPDATE_COMPLETED_STATUS", "Everything is ready to enter the zone!"},
    {2110, "UPDATE_FAILED_STATUS", "An error occurred during the update!"},
    {2009, "NEWS_SERVER_NOT_RESPONDING", "NEWS SERVER NOT RESPONDING"},
    {2010, "SEARCH_NEWS_SERVER", "SEARCH NEWS SERVER ..."},
    {2116, "UpdateServerCurrentlyUnavailable", "Update server currently unavailable"},
    {2117, "FindClientVarnel", "Found running client for Varnel, you must close it, do it now?"},
    {2118, "KillProcessClientVarnelFail", "Attempting to close the client for Varnel failed, try again?"},
    // The window's own labels, so that a launcher that could not fetch the
    // server's texts still reads in words rather than in keys.
    {3000, "Play", "Play"},
    {3001, "CheckUpdate", "Check update"},
    {3002, "Server", "Server"},
    {3003, "Exit", "Exit"},
    {3004, "Retry", "Retry"},
    {3005, "ClientFailedAtStart", "The game client ended right after its start (exit code %i)."},
    // The names assistive technology reads out for the picture-only buttons.
    {3006, "Settings", "Settings"},
    {3007, "Minimise", "Minimise"},
    {3008, "Close", "Close"},
    // The close question's answers.
    {3009, "Yes", "Yes"},
    {3010, "No", "No"},
    {3011, "MegaBytePerSecond", "MB/s"},
};

}  // namespace

// Compares the whole key, letter case included: "Play" is found, "play" is not.
std::optional<std::string> BuiltinText(const std::string& key) {
    for (const BuiltinEntry& entry : kBuiltinTexts) {
        if (entry.key == key) {
            return std::string(entry.text);
        }
    }
    // An empty optional, not an empty string, lets CLocalizer::get tell an unknown key from a text
    // and fall back to the key itself.
    return std::nullopt;
}

}  // namespace launcher
