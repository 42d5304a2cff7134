/*
 * Keeps the unpacked resources folder in step with its pack through a handful of sibling paths and
 * a marker file. ResourceFoldersOf computes the paths that the other public functions work on, and
 * ResourcesNeedRefresh compares the marker with the identity built from the pack. For a refresh
 * the order is PrepareResourceStaging, then the caller's unpacking into the staging folder, then
 * InstallUnpackedResources. No state is held in memory between these calls; what one run leaves on
 * disk is what the next run judges by.
 */
#include "core/update/ResourceFolder.h"

#include <system_error>

#include "core/trace/CallTrace.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace fs = std::filesystem;

ResourceFolders ResourceFoldersOf(const fs::path& programFolder, const std::string& packFolder) {
    TRACE_FUNCTION();
    ResourceFolders folders;
    folders.live = platform::JoinSetting(programFolder, packFolder, "res");
    folders.staging = platform::JoinSetting(programFolder, packFolder, ".res.staging");
    // Built on the staging folder with the same pack folder setting as the live path, because
    // archive entries carry that folder in their names and recreate it wherever they are unpacked.
    folders.unpacked = platform::JoinSetting(folders.staging, packFolder, "res");
    folders.aside = platform::JoinSetting(programFolder, packFolder, ".res.old");
    folders.marker = platform::JoinSetting(programFolder, packFolder, ".res.source");
    return folders;
}

// A pack of 1048576 bytes with the checksum text 1a2b3c4d gives "1048576 1a2b3c4d". The same text
// is written to the marker and compared later, so changing the format makes existing markers
// mismatch and forces one fresh unpacking.
std::optional<std::string> ResourcesPackIdentity(const fs::path& pack, const std::string& checksumText) {
    TRACE_FUNCTION();
    std::optional<std::uint64_t> size = platform::FileSize(pack);
    if (!size) return std::nullopt;
    return std::to_string(*size) + " " + checksumText;
}

namespace {

// The marker is one short line; anything longer is no marker of ours.
std::optional<std::string> MarkerText(const fs::path& marker) {
    TRACE_FUNCTION();
    constexpr std::size_t kLongestMarker = 128;
    platform::File file = platform::File::OpenForReading(marker);
    if (!file) return std::nullopt;
    std::string text(kLongestMarker, '\0');
    std::optional<std::size_t> got = file.ReadSomeAt(0, text.data(), text.size());
    if (!got) return std::nullopt;
    // Cuts the buffer down to the bytes read; the zero padding would otherwise stay in the text
    // and spoil the comparison. The line end that the installer writes is stripped next for the
    // same reason.
    text.resize(*got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

bool ResourcesNeedRefresh(const ResourceFolders& folders, const std::optional<std::string>& identity,
                          bool packUpdated) {
    TRACE_FUNCTION();
    if (!platform::IsFolder(folders.live) || packUpdated) return true;
    // An unreadable or missing marker yields an empty optional, which differs from any identity
    // and so asks for a refresh.
    return identity && MarkerText(folders.marker) != *identity;
}

bool RemoveResourceLeftovers(const ResourceFolders& folders) {
    TRACE_FUNCTION();
    // Both removals run as separate statements, so a staging folder that will not go does not keep
    // the old copy from being deleted.
    bool stagingGone = !platform::Exists(folders.staging) || platform::RemoveTreeSilently(folders.staging);
    bool asideGone = !platform::Exists(folders.aside) || platform::RemoveTreeSilently(folders.aside);
    return stagingGone && asideGone;
}

bool PrepareResourceStaging(const ResourceFolders& folders) {
    TRACE_FUNCTION();
    // The marker goes first: if clearing the leftovers then fails, the next run that has a pack
    // still sees a missing marker and tries again.
    if (!platform::DeleteFileDurably(folders.marker) || !RemoveResourceLeftovers(folders)) return false;
    std::error_code ec;
    fs::create_directories(folders.staging, ec);
    // The folder check decides success, so the error code above is not looked at.
    return platform::IsFolder(folders.staging);
}

bool InstallUnpackedResources(const ResourceFolders& folders, const std::string& identity) {
    TRACE_FUNCTION();
    // An archive with nothing below the folder still makes one, so that
    // its absence keeps meaning "never unpacked".
    std::error_code ec;
    fs::create_directories(folders.unpacked, ec);
    // The data must be on disk before the rename that publishes it, and the
    // marker only after the rename: a power cut in between leaves no marker.
    if (!platform::SyncTree(folders.unpacked)) return false;
    if (!platform::ReplaceFolderDurably(folders.unpacked, folders.live, folders.aside)) return false;
    if (!platform::WriteFileAtomically(folders.marker, identity + "\n")) return false;
    // The result is ignored because the new copy is already live and marked; an old copy that
    // stays behind is tried again at the next refresh.
    RemoveResourceLeftovers(folders);
    return true;
}

}  // namespace launcher
