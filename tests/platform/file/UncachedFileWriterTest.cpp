/*
 * Writes the same random data through an UncachedFileWriter in several patterns of appends,
 * reserves, clears and finishes, then compares the finished file byte for byte with a string built
 * alongside. Each case drives the writer through a callback that also keeps `expected` in step, so
 * the loop over folders and cases needs no knowledge of the pattern. A second test checks the
 * error codes of refused creations.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UncachedFileWriter.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RandomBytes;
using testing::TempDir;

constexpr std::size_t kMiB = 1 << 20;

// Appends `bytes` in pieces of the given sizes (the last one repeats).
void AppendInPieces(UncachedFileWriter& writer, const std::string& bytes, const std::vector<std::size_t>& pieces,
                    std::string& expected) {
    // `pieces` must not be empty and its last size must not be 0, or the loop could not pick a
    // size or would never end.
    std::size_t at = 0, next = 0;
    while (at < bytes.size()) {
        // The last append is clipped to what is left. For the 9 MiB + 1234 bytes cut by {1, 4095,
        // 3 MiB + 7, 65536}, the size 65536 is used 95 times and a final append takes 62667 bytes.
        const std::size_t size = std::min(pieces[std::min(next++, pieces.size() - 1)], bytes.size() - at);
        ASSERT_TRUE(writer.Append(bytes.data() + at, size)) << writer.Error().message();
        at += size;
    }
    expected += bytes;
}

struct WriteCase {
    const char* name;
    std::function<void(UncachedFileWriter&, std::string& expected)> write;
};

// The same bytes come out whichever way they went in, on a disk (direct
// writes) and on a memory file system (which refuses them).
TEST(UncachedFileWriter, FileHoldsExactlyWhatWasAppended) {
    const std::string data = RandomBytes(9 * kMiB + 1234, 7);
    const WriteCase cases[] = {
        {"nothing", [](UncachedFileWriter&, std::string&) {}},
        {"one byte", [](UncachedFileWriter& w, std::string& e) { AppendInPieces(w, "x", {1}, e); }},
        {"whole pieces only",
         [&](UncachedFileWriter& w, std::string& e) { AppendInPieces(w, data.substr(0, 8 * kMiB), {kMiB}, e); }},
        {"odd appends with a tail",
         [&](UncachedFileWriter& w, std::string& e) {
             AppendInPieces(w, data, {1, 4095, 3 * kMiB + 7, 65536}, e);
         }},
        {"reserved ahead, cut back",
         [&](UncachedFileWriter& w, std::string& e) {
             // The reserve is far larger than the data, so the file matches only if its length
             // ends at 5 MiB + 3 and not at 16 MiB.
             ASSERT_TRUE(w.Reserve(16 * kMiB));
             AppendInPieces(w, data.substr(0, 5 * kMiB + 3), {kMiB}, e);
         }},
        {"cleared half way",
         [&](UncachedFileWriter& w, std::string& e) {
             AppendInPieces(w, data.substr(0, 6 * kMiB), {kMiB}, e);
             ASSERT_TRUE(w.Clear());
             e.clear();
             // Shorter than what was cleared and taken from offset 100, so bytes left over from
             // before the clear would show as a wrong length or wrong content.
             AppendInPieces(w, data.substr(100, 4 * kMiB + 5), {333333}, e);
         }},
        {"appended after a finish",
         [&](UncachedFileWriter& w, std::string& e) {
             // The extra byte makes the first finish end off any block boundary, and the next
             // append has to carry on from there.
             AppendInPieces(w, data.substr(0, kMiB + 1), {kMiB}, e);
             ASSERT_TRUE(w.Finish());
             AppendInPieces(w, data.substr(0, 5 * kMiB), {kMiB}, e);
         }},
    };
    TempDir dir;
    std::vector<fs::path> folders = {dir / "disk"};
    // The temporary folder's own name keeps runs apart in the shared /dev/shm.
    if (fs::is_directory("/dev/shm")) folders.push_back(fs::path("/dev/shm") / dir.path().filename());
    for (const fs::path& folder : folders) {
        fs::create_directories(folder);
        for (const WriteCase& c : cases) {
            SCOPED_TRACE(folder.string() + ": " + c.name);
            const fs::path file = folder / "out.bin";
            UncachedFileWriter writer = UncachedFileWriter::Create(file);
            ASSERT_TRUE(writer) << writer.Error().message();
            std::string expected;
            c.write(writer, expected);
            // Asked before Finish, so the size has to count bytes the writer may still be holding
            // back.
            EXPECT_EQ(writer.Size(), expected.size());
            ASSERT_TRUE(writer.Finish()) << writer.Error().message();
            EXPECT_TRUE(ReadFile(file) == expected)
                << fs::file_size(file) << " bytes, " << expected.size() << " expected";
        }
    }
    // This folder lies outside `dir` and has to be removed by hand.
    if (folders.size() > 1) fs::remove_all(folders.back());
}

TEST(UncachedFileWriter, CreationFailsWithTheReason) {
    TempDir dir;
    // The link dangles: following it would create `elsewhere`, which the last check rules out.
    fs::create_symlink(dir / "elsewhere", dir / "link");
    EXPECT_EQ(UncachedFileWriter::Create(dir / "missing/out.bin").Error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(UncachedFileWriter::Create(dir / "link", 0644, /*followLinks=*/false).Error(),
              std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace
}  // namespace launcher::platform
