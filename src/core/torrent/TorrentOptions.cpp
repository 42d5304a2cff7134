/*
 * Turns settings text into typed torrent session options. ReadTorrentOptions() looks up each key
 * through the callback and passes the text to a small parser for words, numbers or switches.
 * Missing or unusable text raises no error: the option falls back to a default, or for the port to
 * a random number.
 */
#include "core/torrent/TorrentOptions.h"

#include <random>
#include <sstream>

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// A value as the settings store hands out single words: leading white space
// skipped, the word ends at the next white space.
std::string FirstWord(const std::string& value) {
    TRACE_FUNCTION();
    std::istringstream stream(value);
    std::string word;
    stream >> word;
    return word;
}

std::optional<long long> ReadDecimal(const std::string& value) {
    TRACE_FUNCTION();
    std::istringstream stream(value);
    long long number = 0;
    // Reading stops at the first non-digit, so "80abc" gives 80; text with no leading number, or
    // one too large for long long, gives nullopt.
    if (!(stream >> number)) {
        return std::nullopt;
    }
    return number;
}

std::string Trimmed(const std::string& value) {
    TRACE_FUNCTION();
    const char* blanks = " \t\r\n";
    auto first = value.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    auto last = value.find_last_not_of(blanks);
    return value.substr(first, last - first + 1);
}

// A boolean key: "1" is true, any other text false, a missing key `absent`.
bool ReadSwitch(const SettingLookup& lookup, const std::string& key, bool absent) {
    TRACE_FUNCTION();
    auto value = lookup(key);
    // A key that exists but is blank counts as false, even where `absent` is true.
    return value ? FirstWord(*value) == "1" : absent;
}

int ReadPort(const SettingLookup& lookup) {
    TRACE_FUNCTION();
    if (auto value = lookup("IncommingConnections")) {
        auto port = ReadDecimal(*value);
        // 0 is accepted as it stands; 70000 or -1 falls through to a random port.
        if (port && *port >= 0 && *port <= 65535) {
            return static_cast<int>(*port);
        }
    }
    return RandomTorrentPort();
}

// "UploadSpeed" and "DownloadSpeed": bytes per second; missing, unreadable,
// 0 or negative all mean no limit.
int ReadRateLimit(const SettingLookup& lookup, const char* key) {
    TRACE_FUNCTION();
    auto value = lookup(key);
    if (!value) {
        return 0;
    }
    auto limit = ReadDecimal(*value).value_or(0);
    if (limit <= 0) {
        return 0;
    }
    // Clamped before narrowing: 3000000000 becomes 2147483647, the largest int.
    return limit > INT32_MAX ? INT32_MAX : static_cast<int>(limit);
}

}  // namespace

int RandomTorrentPort() {
    TRACE_FUNCTION();
    static thread_local std::mt19937 generator{std::random_device{}()};
    // The remainder is 0 to 64509, so the result runs from 1025 to 65534; each thread has its own
    // generator, so no lock is needed.
    return static_cast<int>(generator() % 64510U) + 1025;
}

TorrentOptions ReadTorrentOptions(const SettingLookup& lookup) {
    TRACE_FUNCTION();
    TorrentOptions options;
    options.outgoingPort = ReadPort(lookup);
    if (auto agent = lookup("UserAgent")) {
        auto word = FirstWord(*agent);
        if (!word.empty()) {
            options.userAgent = word;
        }
    }
    options.upnp = ReadSwitch(lookup, "UPnP", false);
    options.uploadRateLimit = ReadRateLimit(lookup, "UploadSpeed");
    options.downloadRateLimit = ReadRateLimit(lookup, "DownloadSpeed");
    if (auto interfaces = lookup("ListenInterfaces")) {
        // Trimmed rather than cut to one word, so a list with spaces after its commas stays whole.
        auto text = Trimmed(*interfaces);
        if (!text.empty()) {
            options.listenInterfaces = text;
        }
    }
    options.enableDht = ReadSwitch(lookup, "EnableDHT", true);
    options.enableLsd = ReadSwitch(lookup, "EnableLSD", true);
    options.enableNatpmp = ReadSwitch(lookup, "EnableNATPMP", true);
    return options;
}

}  // namespace launcher
