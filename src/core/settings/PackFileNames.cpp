/*
 * Compares a file name with the names a pack name can lead to. Both sides are case-folded first,
 * then tried as plain names, as names with a checksum and, for the temporary folder, by the part
 * before the first dot.
 */
#include "core/settings/PackFileNames.h"

#include <cctype>
#include <string>

#include "core/settings/SettingRules.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// A pack's checksum appears in names as eight hexadecimal digits.
constexpr std::size_t kChecksumDigits = 8;

bool IsChecksumText(std::string_view text) {
    if (text.size() != kChecksumDigits) return false;
    for (char c : text) {
        // Passing a negative char to isxdigit is undefined, hence the cast.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// "<pack>.<checksum><extension>"
bool IsChecksumName(const std::string& pack, const std::string& file, const std::string& extension) {
    const std::string head = pack + ".";
    // With the exact length settled first, substr stays in range and head and extension cannot
    // overlap: pack "ab" with ".zip" needs 3 + 8 + 4 = 15 characters.
    if (file.size() != head.size() + kChecksumDigits + extension.size()) return false;
    return file.starts_with(head) && file.ends_with(extension) &&
           IsChecksumText(std::string_view(file).substr(head.size(), kChecksumDigits));
}

}  // namespace

bool PackReachesFile(std::string_view pack, std::string_view fileName, SettingPlace place,
                     const LauncherSettings& values) {
    TRACE_FUNCTION();
    const std::string name = FoldCase(pack);
    const std::string file = FoldCase(fileName);
    for (const std::string* extension : {&values.SoExt, &values.ZipExt, &values.TorrentExt, &values.PatchedExt}) {
        if (file == name + FoldCase(*extension)) return true;
    }
    for (const std::string* extension : {&values.ZipExt, &values.TorrentExt, &values.PatchExt}) {
        if (IsChecksumName(name, file, FoldCase(*extension))) return true;
    }
    // "ab.1.tmp" is cut to "ab"; a name without a dot is compared whole.
    return place == SettingPlace::kTempFolder && file.substr(0, file.find('.')) == name;
}

}  // namespace launcher
