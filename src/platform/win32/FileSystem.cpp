/*
 * Changes files and folders so that a finished step is on the disk and not just in the cache.
 * Contents are flushed through a handle before a rename puts them in place, and renames go through
 * Move, which waits for the disk. WriteFileAtomically and the Replace functions build on that
 * order. The remaining functions handle attributes, file times and block size, and find the paths
 * that identify the program and its folders.
 */
#include "platform/FileSystem.h"

#include <windows.h>

#include <random>
#include <system_error>
#include <vector>

#include "platform/UniqueFd.h"

namespace launcher::platform {
namespace {

// Renames reach the disk before MoveFileExW returns.
constexpr DWORD kDurableMove = MOVEFILE_WRITE_THROUGH;

// FlushFileBuffers needs a handle with write access, so a file marked read-only cannot be opened
// here and gives false.
bool FlushFile(const fs::path& path) {
    UniqueFd file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && ::FlushFileBuffers(file.get());
}

// Without MOVEFILE_REPLACE_EXISTING in `flags` an existing target makes this fail. A move to
// another volume fails as well, since copying is not allowed for.
bool Move(const fs::path& from, const fs::path& to, DWORD flags = 0) {
    return ::MoveFileExW(from.c_str(), to.c_str(), flags | kDurableMove) != 0;
}

// 100-nanosecond ticks since 1601 (UTC), the clock of Windows file times.
FILETIME FileTimeOf(std::int64_t nsSince1970) {
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    std::int64_t ticks = nsSince1970 / 100;
    // Division rounds towards zero, so times before 1970 need a step down: -150 ns gives -1 with a
    // remainder of -50, and becomes -2 ticks.
    if (nsSince1970 % 100 < 0) --ticks;
    const auto value = static_cast<std::uint64_t>(ticks + kTicksFrom1601To1970);
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

}  // namespace

// A path that is missing or cannot be queried counts as not read-only.
bool IsReadOnly(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetReadOnly(const fs::path& path, bool readOnly) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    // FILE_ATTRIBUTE_NORMAL stands for "no attributes" and is valid only alone, so it goes in just
    // when nothing else is left.
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileAttributesW(path.c_str(), attributes) != 0;
}

// True means that no file is left at the path, whoever removed it. The read-only mark has to go
// first because DeleteFileW refuses such files.
bool ClearReadOnlyAndDelete(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return true;
    if (IsReadOnly(path)) SetReadOnly(path, false);
    if (::DeleteFileW(path.c_str())) return true;
    const DWORD error = ::GetLastError();
    // Someone else may have deleted it since the check above.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool CreateOneFolder(const fs::path& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
    // The same error comes up when a file has this name, so what lies there must be checked.
    // Missing parents are not created.
    return ::GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(path);
}

std::uint32_t VolumeBlockSize(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    wchar_t volume[MAX_PATH + 1] = {};
    if (ec || !::GetVolumePathNameW(absolute.c_str(), volume, MAX_PATH)) return 4096;
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (!::GetDiskFreeSpaceW(volume, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) return 4096;
    const std::uint64_t size = std::uint64_t{sectorsPerCluster} * bytesPerSector;
    // Multiplied in 64 bits so that the product cannot wrap: 8 sectors of 512 bytes give 4096.
    // Zero or more than 16 MiB is taken as a useless answer.
    return size > 0 && size <= (1u << 24) ? static_cast<std::uint32_t>(size) : 4096;
}

// MoveFileExW replaces the target in one step: a reader opens the old file
// or the new one.
bool ReplaceFileDurably(const fs::path& from, const fs::path& to) {
    // Contents before name: the other way round, a crash could leave the new name on data that
    // never reached the disk.
    return FlushFile(from) && ReplaceWithFlushedFile(from, to);
}

// The caller must have flushed `from` already; only the rename is made durable here.
bool ReplaceWithFlushedFile(const fs::path& from, const fs::path& to) {
    return Move(from, to, MOVEFILE_REPLACE_EXISTING);
}

// Windows cannot exchange two folders: the old one goes aside first.
bool ReplaceFolderDurably(const fs::path& from, const fs::path& to, const fs::path& aside) {
    if (!IsFolder(from)) return false;
    // Move does not replace, so a leftover at `aside` would block the exchange. After a successful
    // exchange the old folder stays there.
    RemoveTreeSilently(aside);
    if (!Exists(to)) return Move(from, to);
    if (!Move(to, aside)) return false;
    if (Move(from, to)) return true;
    // The new folder did not get in, so the old one goes back to its place. Until then nothing
    // lies at `to`.
    Move(aside, to);
    return false;
}

// Flushing a whole volume needs administrator rights: each file is flushed
// by itself instead.
bool SyncTree(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return false;
    bool ok = true;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // FlushFile stands before `ok` so that one failure does not keep the remaining files from
        // being flushed.
        if (it->is_regular_file(ec)) ok = FlushFile(it->path()) && ok;
    }
    return ok && !ec;
}

bool DeleteFileDurably(const fs::path& path) { return ClearReadOnlyAndDelete(path); }

bool SetFileTimes(const fs::path& path, std::optional<std::int64_t> accessNs, std::optional<std::int64_t> writeNs) {
    // The flags open a link itself instead of its target, and let folders be opened as well.
    UniqueFd file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return false;
    FILETIME access{};
    FILETIME write{};
    if (accessNs) access = FileTimeOf(*accessNs);
    if (writeNs) write = FileTimeOf(*writeNs);
    // A null pointer leaves that time as it is; the creation time is not touched.
    return ::SetFileTime(file.get(), nullptr, accessNs ? &access : nullptr, writeNs ? &write : nullptr) != 0;
}

bool WriteFileAtomically(const fs::path& path, std::string_view data) {
    std::random_device random;
    fs::path temporary;
    UniqueFd file;
    // A fresh file only: whatever already lies under the temporary name is
    // never written through.
    for (int attempt = 0; !file.valid() && attempt < 100; ++attempt) {
        // Beside the target, so that the final rename stays within one volume: data.json becomes
        // something like data.json.tmp4821.
        temporary = path;
        temporary += ".tmp" + std::to_string(random() % 1000000);
        file = UniqueFd(
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() && ::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (!file.valid()) return false;
    bool ok = WriteAll(file.get(), data.data(), data.size()) && ::FlushFileBuffers(file.get());
    // The handle shares nothing, so the rename would fail while it is open. close comes first in
    // the expression to run even after a failed write.
    ok = file.close() && ok;
    if (ok && Move(temporary, path, MOVEFILE_REPLACE_EXISTING)) return true;
    ::DeleteFileW(temporary.c_str());
    return false;
}

// Windows runs a file by its name, not by a permission bit.
bool CopyExecutePermission(const fs::path&, const fs::path& target) { return Exists(target); }

fs::path ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and reported as the full buffer size, so only a smaller
        // length is complete. Otherwise the buffer doubles: 260, 520, 1040.
        if (length < buffer.size()) return fs::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

// Gives different spellings of one folder the same text: C:\Games\Foo and c:/games/foo/ both end
// as C:\GAMES\FOO. The folder need not exist, and the loop's limit of 3 keeps the separator of a
// root such as C:\.
std::string FolderIdentity(const fs::path& folder) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) resolved = fs::absolute(folder, ec).lexically_normal();
    std::wstring text = resolved.make_preferred().native();
    while (text.size() > 3 && text.back() == L'\\') text.pop_back();
    // The invariant upper case is the one NTFS folds names with, whatever
    // the player's language.
    std::wstring folded(text.size(), L'\0');
    const int length =
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                        folded.data(), static_cast<int>(folded.size()), nullptr, nullptr, 0);
    // A length of 0 means the mapping failed or the text was empty; the path is then used
    // unfolded.
    return Utf8Of(fs::path(length > 0 ? folded.substr(0, static_cast<std::size_t>(length)) : text));
}

}  // namespace launcher::platform
