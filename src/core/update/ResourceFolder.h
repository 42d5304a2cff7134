#pragma once
// The unpacked resources and how a fresh copy replaces them in one step.
// A fresh copy is unpacked into a staging folder beside the live one,
// flushed, and swapped in; only then is a marker written beside it that
// names the resources pack it came from. A run that stops or fails anywhere
// before that leaves the marker missing, so the next run unpacks again
// instead of trusting a folder that may be half filled.

#include <filesystem>
#include <optional>
#include <string>

namespace launcher {

struct ResourceFolders {
    std::filesystem::path live;      // program folder + PackFolder + "res"
    std::filesystem::path staging;   // a fresh copy is unpacked here as if it were the program folder
    std::filesystem::path unpacked;  // the fresh "res" inside the staging folder
    std::filesystem::path aside;     // where the old folder goes while the new one moves in
    std::filesystem::path marker;    // names the pack the live folder came from
};

// All of them lie in the packs folder, on the same file system as the live
// folder, so the swap is a rename.
ResourceFolders ResourceFoldersOf(const std::filesystem::path& programFolder, const std::string& packFolder);

// What the marker records of the resources pack: its size and its sampled
// checksum text. None when the pack is missing.
std::optional<std::string> ResourcesPackIdentity(const std::filesystem::path& pack, const std::string& checksumText);

// Unpacking is due when the folder is missing, when the pack was updated in
// this run, or when the marker does not name the pack as it is now (an
// earlier run stopped or failed half way, or unpacked another version).
// Without a pack there is nothing to compare the marker with.
bool ResourcesNeedRefresh(const ResourceFolders& folders, const std::optional<std::string>& identity, bool packUpdated);

// Deletes what an interrupted run left: the staging and the aside folder.
// True when neither remains.
bool RemoveResourceLeftovers(const ResourceFolders& folders);

// Before anything is unpacked: the marker goes (durably) and the staging
// folder is made empty. False when either fails.
bool PrepareResourceStaging(const ResourceFolders& folders);

// Flushes the unpacked copy, swaps it in for the live folder, records
// `identity` in the marker and deletes the old copy. False when the copy
// cannot be flushed or moved, or the marker cannot be written; the live
// folder is then the old one, or missing, and the marker is missing.
bool InstallUnpackedResources(const ResourceFolders& folders, const std::string& identity);

}  // namespace launcher
