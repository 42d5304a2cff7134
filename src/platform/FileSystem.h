#pragma once
// Files and folders as the launcher needs them. Paths are UTF-8; folder
// settings may use "\" or "/" as separators.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::platform {

namespace fs = std::filesystem;

// UTF-8 text as a path and back: the native form is wide on Windows, where a
// narrow string would be read in the system's code page instead.
fs::path PathFromUtf8(std::string_view text);
std::string Utf8Of(const fs::path& path);

// True when `name` is a relative path that stays inside its folder: not
// absolute, no drive letter, no ".." component. Both separators count.
bool IsContainedRelativePath(std::string_view name);

// folder + setting + name as a native path; separators of either kind are
// accepted. Returns nullopt when `setting` or `name` would leave `folder`.
std::optional<fs::path> JoinInside(const fs::path& folder, std::string_view setting, std::string_view name = {});

// The same without the containment check, for settings the operator controls.
fs::path JoinSetting(const fs::path& folder, std::string_view setting, std::string_view name = {});

bool Exists(const fs::path& path);  // file or folder
bool IsFolder(const fs::path& path);
std::optional<std::uint64_t> FileSize(const fs::path& path);

// Clears a read-only mark (the owner's write bit here) and deletes the file.
// Absent files count as deleted.
bool ClearReadOnlyAndDelete(const fs::path& path);
bool IsReadOnly(const fs::path& path);
bool SetReadOnly(const fs::path& path, bool readOnly);

// One folder, no parents; true when it exists afterwards.
bool CreateOneFolder(const fs::path& path);
// The folder and everything in it; failures are ignored, true when gone.
bool RemoveTreeSilently(const fs::path& path);

// Block size of the volume holding `path` (or its folder), 4096 when unknown.
std::uint32_t VolumeBlockSize(const fs::path& path);

// Renames `from` over `to` so that a reader sees the old or the new file and a
// power cut leaves one of them whole: the data of `from` is flushed first and
// the folder after the rename. Where the system allows it, the space of a
// large replaced file is given back after the call returns, not during it.
bool ReplaceFileDurably(const fs::path& from, const fs::path& to);
// The same for a `from` whose writer has flushed it already: a second flush
// of a clean file still waits for the disk to empty its own cache.
bool ReplaceWithFlushedFile(const fs::path& from, const fs::path& to);

// Moves the folder `from` to `to` so that a reader of `to` sees the old folder
// or the new one, never a mixture: an existing `to` is exchanged with `from`
// in one step where the file system can, else renamed to `aside` first (a
// crash in between leaves `to` missing, never half filled). The old folder
// ends at `aside` for the caller to delete; the parent folder is flushed.
bool ReplaceFolderDurably(const fs::path& from, const fs::path& to, const fs::path& aside);

// Flushes every file and folder below `root` to disk (by flushing the file
// system that holds it), so that a later rename cannot outrun the data.
bool SyncTree(const fs::path& root);

// Deletes a file and flushes its folder, so the deletion survives a power
// cut. Absent files count as deleted.
bool DeleteFileDurably(const fs::path& path);

// Sets the last access and last write times, in nanoseconds since 1970
// (UTC); a time left empty stays as it is. A symbolic link is not followed.
bool SetFileTimes(const fs::path& path, std::optional<std::int64_t> accessNs, std::optional<std::int64_t> writeNs);

// Writes `data` to a temporary file beside `path`, flushes it and renames it
// over `path`: a failed write never truncates the old file.
bool WriteFileAtomically(const fs::path& path, std::string_view data);

// Sets the execute bits that `reference` has (or 0755 when it has none).
bool CopyExecutePermission(const fs::path& reference, const fs::path& target);

fs::path ExecutablePath();

// One name for a folder however a start spelled it: absolute, with "." and
// ".." resolved and no separator at the end, and on Windows in upper case,
// since its file systems compare names without case. Tells whether two
// starts mean the same installation.
std::string FolderIdentity(const fs::path& folder);
fs::path ExecutableFolder();
std::string FileNameOf(const fs::path& path);

}  // namespace launcher::platform
