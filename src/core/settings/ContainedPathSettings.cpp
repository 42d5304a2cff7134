/*
 * Checks the path-like settings and puts unacceptable ones back to their defaults in place. Two
 * tables pair each key with its LauncherSettings member, and each table has its own test: folders
 * may have several levels, while names and extensions must be a single plain piece. A setting in
 * neither table is left as it is.
 */
#include "core/settings/ContainedPathSettings.h"

#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

using TextMember = std::string LauncherSettings::*;

// The key is the text reported to the caller; the member pointer lets one loop read and reset the
// field in any LauncherSettings object.
struct PathKey {
    const char* key;
    TextMember member;
};

const PathKey kFolders[] = {
    {"PackFolder", &LauncherSettings::PackFolder},
    {"GameFolder", &LauncherSettings::GameFolder},
    {"TempFolder", &LauncherSettings::TempFolder},
};

// Joined to other names: no separator may hide inside them.
const PathKey kNamesAndExtensions[] = {
    {"UpdaterFilename", &LauncherSettings::UpdaterFilename},
    {"LauncherFilename", &LauncherSettings::LauncherFilename},
    {"GameFilename", &LauncherSettings::GameFilename},
    {"ResumeDataFilename", &LauncherSettings::ResumeDataFilename},
    {"CorruptedFilename", &LauncherSettings::CorruptedFilename},
    {"ResourcesPack", &LauncherSettings::ResourcesPack},
    {"ZipExt", &LauncherSettings::ZipExt},
    {"SoExt", &LauncherSettings::SoExt},
    {"PatchExt", &LauncherSettings::PatchExt},
    {"BackupExt", &LauncherSettings::BackupExt},
    {"PatchedExt", &LauncherSettings::PatchedExt},
    {"TorrentExt", &LauncherSettings::TorrentExt},
};

// Both slashes count on every platform, and the colon is refused because it can introduce a drive
// on Windows. An empty name passes, as does an extension such as ".zip".
bool IsPlainName(const std::string& name) {
    return name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

}  // namespace

std::vector<std::string> KeepPathSettingsInside(LauncherSettings& values) {
    TRACE_FUNCTION();
    // A fresh object holds the initializers from the struct, so the replacements do not depend on
    // the process-wide values.
    const LauncherSettings defaults;
    std::vector<std::string> replaced;
    for (const PathKey& folder : kFolders) {
        if (!platform::IsContainedRelativePath(values.*folder.member)) {
            values.*folder.member = defaults.*folder.member;
            replaced.push_back(folder.key);
        }
    }
    for (const PathKey& name : kNamesAndExtensions) {
        // For example, a GameFilename of "sub/Varnel.exe" contains a slash, so it becomes
        // "Varnel.exe" and "GameFilename" is added to the result after any folder keys.
        if (!IsPlainName(values.*name.member)) {
            values.*name.member = defaults.*name.member;
            replaced.push_back(name.key);
        }
    }
    return replaced;
}

}  // namespace launcher
