/*
 * Runs a ZipFollower against an archive that is still arriving, and checks that it ends either
 * with what the libzip extraction would write or with no file at all. A background thread copies
 * the real archive over a file of noise and publishes how far it has got; the follower learns that
 * position through a probe. The tests build the bytes first, then the download, then the follower,
 * and call Finish only once the download is over. The fixture keeps a second copy of the archive
 * as input for the reference extraction.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ArchiveFixtures.h"
#include "core/patch/archive/LibzipExtraction.h"
#include "core/patch/archive/ZipFollower.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::LibzipEntry;
using testing::ListFiles;
using testing::NoiseBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A download as the follower sees it: the archive stands at its full size
// from the start, with noise where its bytes have not arrived, and `step`
// more bytes arrive every millisecond, up to `arriving`. A follower that read
// past the readable start would unpack noise.
class SimulatedDownload {
public:
    // The noise file has to exist at full size before the thread starts, because opening with in
    // and out together creates no file. The thread captures `this`, so the object must stay where
    // it was built.
    SimulatedDownload(fs::path file, std::string bytes, std::size_t step, std::uint64_t arriving = UINT64_MAX)
        : file_(std::move(file)), bytes_(std::move(bytes)) {
        WriteFile(file_, NoiseBytes(bytes_.size(), 99));
        // The default UINT64_MAX shrinks to the archive's size; a smaller value, such as size -
        // 30, stays and makes the download end early.
        arriving = std::min<std::uint64_t>(arriving, bytes_.size());
        thread_ = std::jthread([this, step, arriving](std::stop_token stop) {
            // In place, as the download writes: the follower keeps the file open.
            std::fstream out(file_, std::ios::in | std::ios::out | std::ios::binary);
            for (std::uint64_t at = 0; at < arriving && !stop.stop_requested();) {
                // With a step of 4099 the pieces run 0-4099, 4099-8198 and so on, the last one
                // being cut at `arriving`.
                const std::uint64_t next = std::min<std::uint64_t>(at + step, arriving);
                out.seekp(static_cast<std::streamoff>(at));
                out.write(bytes_.data() + at, static_cast<std::streamsize>(next - at));
                out.flush();
                at = next;
                // Published only after the flush. The other way round, a probe could report bytes
                // that are still noise in the file.
                arrived_ = at;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Set after the last store to `arrived_`, so whoever sees `done_` also reads the final
            // position.
            done_ = true;
        });
    }

    // The probe points back into this object, so the download must outlive the follower; the tests
    // declare it first for that reason.
    ReadableProbe Probe() {
        return [this] {
            // Read once, so that both positions in the answer agree even while the thread moves
            // on.
            const std::uint64_t arrived = arrived_;
            return ReadableStart{arrived, arrived, bytes_.size()};
        };
    }

    // Until every byte that will arrive is there; the download is then over.
    void WaitUntilOver() {
        while (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::uint64_t Arrived() const { return arrived_; }

private:
    fs::path file_;
    std::string bytes_;
    std::atomic<std::uint64_t> arrived_{0};
    std::atomic<bool> done_{false};
    // Declared last and so destroyed first: the jthread asks for a stop and joins while the bytes
    // and atomics it uses still exist.
    std::jthread thread_;
};

class ZipFollowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dest_);
        fs::create_directories(reference_);
    }

    // The archive's bytes as libzip writes them, then `damage`d.
    std::string MakeArchive(const std::vector<LibzipEntry>& entries,
                            const std::function<void(std::string&)>& damage = {}) {
        const fs::path made = dir_ / "made.zip";
        // EXPECT, as gtest's ASSERT macros return without a value and cannot stand in a function
        // that returns a string.
        EXPECT_TRUE(testing::MakeLibzipArchive(made, entries));
        std::string bytes = ReadFile(made);
        if (damage) damage(bytes);
        // The damaged bytes go back to made.zip, so ExpectSameAsExtraction reads the same archive
        // that the download delivers.
        WriteFile(made, bytes);
        return bytes;
    }

    // What the extraction after the download writes from the same archive.
    void ExpectSameAsExtraction() {
        // Needs MakeArchive to have run in the same test, as it extracts made.zip and not the
        // downloaded pack.zip.
        EXPECT_TRUE(ExtractWithLibzip(dir_ / "made.zip", reference_));
        const std::vector<std::string> files = ListFiles(reference_);
        // Fatal on a difference, so the loop below only compares files that exist on both sides.
        ASSERT_EQ(ListFiles(dest_), files);
        for (const std::string& file : files)
            EXPECT_TRUE(ReadFile(dest_ / file) == ReadFile(reference_ / file)) << file;
    }

    TempDir dir_;
    fs::path archive_ = dir_ / "pack.zip";
    fs::path dest_ = dir_ / "dest";
    fs::path reference_ = dir_ / "reference";
};

// Noise hardly shrinks when deflated, so the archive stays near 300000 bytes and half of it ends
// inside the entry's data.
std::vector<LibzipEntry> PublishedPack() { return {{"pack.patched", NoiseBytes(300000, 1), true}}; }

TEST_F(ZipFollowerTest, EntriesUnpackAsTheirBytesArriveExactlyAsTheExtractionWritesThem) {
    // Covers text that deflates to very little, a file in a subfolder, an entry without data and a
    // stored one.
    const std::vector<LibzipEntry> entries = {{"first.txt", std::string(200000, 'a'), true},
                                              {"sub/pack.patched", NoiseBytes(300000, 2), true},
                                              {"empty", "", true},
                                              {"last.bin", NoiseBytes(70000, 3), false}};
    SimulatedDownload download(archive_, MakeArchive(entries), 4099);
    ZipFollower follower(archive_, dest_, download.Probe());
    download.WaitUntilOver();
    EXPECT_TRUE(follower.Finish()) << follower.Reason();
    EXPECT_TRUE(follower.Reason().empty());
    ExpectSameAsExtraction();
}

// Archives the follower leaves to the extraction after the download: it ends
// without a file of its own, and says why.
struct Unfollowable {
    // Becomes part of the gtest test name, so it must be unique and hold letters and digits only.
    const char* name;
    std::vector<LibzipEntry> entries;
    std::function<void(std::string& bytes)> damage;
};

// Found by gtest through the type's namespace; without it a failure would dump the struct's raw
// bytes.
void PrintTo(const Unfollowable& archive, std::ostream* out) { *out << archive.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base.
class UnfollowableTest : public ZipFollowerTest, public ::testing::WithParamInterface<Unfollowable> {};

TEST_P(UnfollowableTest, IsLeftToTheExtractionWithNothingWritten) {
    SimulatedDownload download(archive_, MakeArchive(GetParam().entries, GetParam().damage), 16384);
    ZipFollower follower(archive_, dest_, download.Probe());
    download.WaitUntilOver();
    EXPECT_FALSE(follower.Finish());
    EXPECT_FALSE(follower.Reason().empty());
    EXPECT_EQ(ListFiles(dest_), std::vector<std::string>{});
}

// The first entry's records and data in an archive of one entry.
void ForFirstEntry(std::string& bytes, const std::function<void(std::uint64_t, std::uint64_t, std::uint64_t)>& edit) {
    // The offsets are taken before the edit, so they hold as long as the edit overwrites bytes and
    // does not insert or remove any.
    const testing::ZipLayout layout = testing::ReadLayout(bytes);
    edit(layout.centralHeaders[0], layout.localHeaders[0], layout.dataStarts[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnfollowableTest,
    ::testing::Values(
        // Sizes after the data: nothing tells where the entry ends until then.
        Unfollowable{"DataDescriptor", PublishedPack(),
                     [](std::string& b) {
                         ForFirstEntry(b, [&](auto central, auto local, auto) {
                             // Bit 3 of the flags, at offset 6 in the local header and 8 in the
                             // central one, announces a data descriptor. Both are set so that the
                             // headers still agree.
                             testing::PutU16(b, local + 6, testing::GetU16(b, local + 6) | 8);
                             testing::PutU16(b, central + 8, testing::GetU16(b, central + 8) | 8);
                         });
                     }},
        // The local header is right, the directory says otherwise: the
        // extraction goes by the directory.
        Unfollowable{"DirectoryDisagrees", PublishedPack(),
                     [](std::string& b) {
                         ForFirstEntry(b, [&](auto central, auto, auto) {
                             // Flips the lowest bit of the directory's CRC, which therefore surely
                             // differs from the one in the local header.
                             testing::PutU32(b, central + 16, testing::GetU32(b, central + 16) ^ 1);
                         });
                     }},
        Unfollowable{
            "BytesGarbled",
            {{"pack.patched", NoiseBytes(300000, 1), false}},
            [](std::string& b) { ForFirstEntry(b, [&](auto, auto, auto data) { b[data + 150000] ^= 0x40; }); }},
        Unfollowable{"DeclaredShorter",
                     {{"pack.patched", NoiseBytes(300000, 1), false}},
                     [](std::string& b) {
                         // Both headers declare 1000 unpacked bytes, so they agree with each
                         // other, while the stored data still runs to 300000.
                         ForFirstEntry(b, [&](auto central, auto local, auto) {
                             testing::PutU32(b, central + 24, 1000);
                             testing::PutU32(b, local + 22, 1000);
                         });
                     }},
        Unfollowable{"StubInFront", PublishedPack(), [](std::string& b) { b = NoiseBytes(4096, 11) + b; }},
        Unfollowable{"OtherMethod", PublishedPack(),
                     [](std::string& b) {
                         ForFirstEntry(b, [&](auto central, auto local, auto) {
                             testing::PutU16(b, local + 8, 12);
                             testing::PutU16(b, central + 10, 12);
                         });
                     }},
        Unfollowable{"FolderEntry", {{"pack.patched", "data"}, {"folder/", ""}}, {}},
        Unfollowable{"NameNotAscii", {{"pack\xC3\xA9.patched", "data"}}, {}},
        Unfollowable{"NameLeavesTheFolder", {{"../pack.patched", "data"}}, {}},
        Unfollowable{"CutShort", PublishedPack(), [](std::string& b) { b.resize(b.size() / 2); }}),
    [](const auto& naming) { return std::string(naming.param.name); });

TEST_F(ZipFollowerTest, DownloadEndingShortLeavesNothing) {
    const std::string bytes = MakeArchive(PublishedPack());
    // An end record without a comment takes 22 bytes, so losing 30 also cuts 8 bytes off the
    // directory. The entry's own data arrives complete.
    SimulatedDownload download(archive_, bytes, 8192, bytes.size() - 30);  // the directory never comes whole
    ZipFollower follower(archive_, dest_, download.Probe());
    download.WaitUntilOver();
    EXPECT_FALSE(follower.Finish());
    EXPECT_NE(follower.Reason().find("download ended"), std::string::npos) << follower.Reason();
    EXPECT_EQ(ListFiles(dest_), std::vector<std::string>{});
}

TEST_F(ZipFollowerTest, StopMidwayDeletesWhatWasWritten) {
    const std::string bytes = MakeArchive(PublishedPack());
    SimulatedDownload download(archive_, bytes, 8192, bytes.size() / 2);
    {
        ZipFollower follower(archive_, dest_, download.Probe());
        download.WaitUntilOver();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the follower catches up and waits
        // The file must be there halfway through; otherwise the empty folder checked below would
        // not prove that anything was deleted.
        EXPECT_TRUE(fs::exists(dest_ / "pack.patched"));
    }
    EXPECT_EQ(ListFiles(dest_), std::vector<std::string>{});
}

}  // namespace
}  // namespace launcher
