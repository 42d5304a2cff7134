// Feeds arbitrary bytes to the ZIP reader as an archive file: every entry is
// listed and extracted, once through the reader with the entry's own name as
// a relative target, once through ExtractZip, and once by the follower that
// unpacks a download as it arrives. Nothing may crash, and no file may appear
// outside the three extraction folders.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "core/patch/archive/ZipExtraction.h"
#include "core/patch/archive/ZipFollower.h"
#include "core/patch/archive/ZipReader.h"

namespace {

namespace fs = std::filesystem;
using namespace launcher;

constexpr std::uint64_t kBytesPerEntry = 4 << 20;  // deflate bombs are cut here
constexpr std::int64_t kMaxArchiveUnpacked = 32 << 20;
constexpr std::int32_t kMaxEntries = 2048;

// Lets the fallback path run after libzip refuses an archive; every other
// trouble is given up, so nothing is retried forever.
ArchiveAnswer RetryLibzipOnly(ArchiveTrouble trouble, const fs::path&) {
    return trouble == ArchiveTrouble::kLibzipOpen ? ArchiveAnswer::kRetry : ArchiveAnswer::kGiveUp;
}

// root/input.zip, root/a/b/reader (the reader's current folder), root/a/b/libzip,
// root/a/b/follower.
struct Sandbox {
    Sandbox() {
        root = fs::temp_directory_path() / ("zip-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(root);
        readerFolder = root / "a" / "b" / "reader";
        extractFolder = root / "a" / "b" / "libzip";
        followerFolder = root / "a" / "b" / "follower";
        archive = root / "input.zip";
    }
    ~Sandbox() {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(root, ec);
    }

    void reset() const {
        fs::remove_all(readerFolder);
        fs::remove_all(extractFolder);
        fs::remove_all(followerFolder);
        fs::create_directories(readerFolder);
        fs::create_directories(extractFolder);
        fs::create_directories(followerFolder);
        fs::current_path(readerFolder);
    }

    static std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
        return names;
    }

    // Anything written through a ".." or an absolute name would land beside
    // the extraction folders.
    void checkNothingEscaped() const {
        if (Names(root) != std::set<std::string>{"a", "input.zip"} || Names(root / "a") != std::set<std::string>{"b"} ||
            Names(root / "a" / "b") != std::set<std::string>{"follower", "libzip", "reader"}) {
            std::fprintf(stderr, "a file escaped the extraction folders\n");
            std::abort();
        }
    }

    fs::path root;
    fs::path readerFolder;
    fs::path extractFolder;
    fs::path followerFolder;
    fs::path archive;
};

void WalkWithReader(const fs::path& archive) {
    std::unique_ptr<ZipReader> reader = ZipReader::open(archive);
    if (!reader) return;
    ZipEntryInfo count;
    reader->entryAt(-1, count);
    for (std::int32_t index = 0; index < count.index && index < kMaxEntries; ++index) {
        ZipEntryInfo info;
        if (reader->entryAt(index, info) != kZipOk) continue;
        // The name itself is the target: the reader must refuse every ".."
        // on its own. Absolute names are the caller's to refuse, so they get
        // a harmless name here.
        fs::path target = info.name;
        if (target.is_absolute()) target = "absolute-" + std::to_string(index);
        std::uint64_t written = 0;
        reader->extractEntry(index, target, [&written](std::uint32_t bytes, bool& stop) {
            written += bytes;
            stop = written > kBytesPerEntry;
        });
    }
    // A backward step restarts the walk.
    ZipEntryInfo first;
    reader->entryAt(0, first);
    reader->close();
}

// The whole archive has arrived; the follower reads the same bytes a download
// would have shown it, and either keeps checked files or deletes all it wrote.
void FollowAsADownload(const fs::path& archive, const fs::path& folder, std::uint64_t size) {
    ZipFollower follower(archive, folder, [size] { return ReadableStart{size, size, size}; });
    follower.DownloadOver();
    if (follower.Finish()) return;
    // Folders it made may stay, as the extraction's do; no file may.
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_directory()) {
            std::fprintf(stderr, "the follower gave up and left %s behind\n", item.path().c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Sandbox sandbox;
    sandbox.reset();
    {
        std::ofstream out(sandbox.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    WalkWithReader(sandbox.archive);
    const std::int64_t unpacked = GetZippedSize(sandbox.archive, RetryLibzipOnly);
    if (unpacked >= 0 && unpacked <= kMaxArchiveUnpacked) {
        std::uint64_t written = 0;
        // Whatever the outcome, nothing may escape; a failed entry leaves no file.
        static_cast<void>(ExtractZip(
            sandbox.archive, sandbox.extractFolder,
            [&written](std::uint32_t bytes, bool& stop) {
                written += bytes;
                stop = written > kBytesPerEntry;
            },
            RetryLibzipOnly));
    }
    FollowAsADownload(sandbox.archive, sandbox.followerFolder, size);
    sandbox.checkNothingEscaped();
    return 0;
}
