#include "app/launcher/DesktopEntry.h"

#include <cstdlib>
#include <system_error>

#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

namespace {

// An argument of Exec as the freedesktop desktop entry format quotes it: inside
// double quotes, with ", `, $ and \ escaped by a backslash; the whole key
// value then escapes each backslash once more. A percent sign is doubled even
// inside the quotes, as the format asks of every literal one: some menus
// expand field codes before they undo the quoting, and a folder named
// "Games 100%U" would lose its "%U" to the list of files they pass.
std::string QuotedExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

// A line break or a control character would end the key early.
bool IsPlainLine(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string CopyShipped(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec)) return from.string() + " is missing beside the launcher";
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return ec ? "cannot write " + to.string() + ": " + ec.message() : std::string();
}

}  // namespace

std::string DesktopEntryText(const fs::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           std::string(kProductName) +
           "\n"
           "GenericName=Game launcher\n"
           "Comment=Keeps Varnel installed and current, and starts it\n"
           "Exec=" +
           QuotedExecArgument(executable.string()) +
           "\n"
           "Icon=" +
           std::string(kDesktopId) +
           "\n"
           "Terminal=false\n"
           "Categories=Game;\n"
           "StartupWMClass=launcher\n";
}

std::string DesktopEntryFileName() { return std::string(kDesktopId) + ".desktop"; }

fs::path PlayerDataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return data;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return fs::path(home) / ".local/share";
    return {};
}

std::string InstallDesktopEntry(const fs::path& executable, const fs::path& dataFolder) {
    if (dataFolder.empty()) return "neither XDG_DATA_HOME nor HOME names a folder";
    if (!IsPlainLine(executable.string())) return "the launcher's path holds a line break or a control character";
    const fs::path shipped = executable.parent_path() / "share";
    const std::string icon = std::string("icons/hicolor/256x256/apps/") + kDesktopId + ".png";
    const std::string metainfo = std::string("metainfo/") + kDesktopId + ".metainfo.xml";
    for (const std::string& file : {icon, metainfo}) {
        std::string problem = CopyShipped(shipped / file, dataFolder / file);
        if (!problem.empty()) return problem;
    }
    const fs::path entry = dataFolder / "applications" / DesktopEntryFileName();
    std::error_code ec;
    fs::create_directories(entry.parent_path(), ec);
    if (!platform::WriteFileAtomically(entry, DesktopEntryText(executable))) return "cannot write " + entry.string();
    return {};
}

}  // namespace launcher
