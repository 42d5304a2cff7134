#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/WriteBehindFile.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using testing::FastRandomBytes;
using testing::ReadFile;
using testing::TempDir;

constexpr std::size_t kMiB = 1 << 20;

// One step of a write: an append of `bytes` bytes taken in order from the
// data, or a reserve, a clear, a finish or flushes along the way.
struct Step {
    enum Kind { kAppend, kReserve, kClear, kFinish, kFlushEvery } kind;
    std::size_t bytes = 0;
};

struct WriteCase {
    const char* name;
    std::vector<Step> steps;
};

Step Append(std::size_t bytes) { return {Step::kAppend, bytes}; }

// Each case runs on a disk and on a memory file system (/dev/shm), which has
// no write-back to start.
class WriteBehindFileOn : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!GetParam()) return;
        if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no memory file system at /dev/shm";
        folder_ = fs::path("/dev/shm") / dir_.path().filename();
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (GetParam()) fs::remove_all(folder_);
    }

    TempDir dir_;
    fs::path folder_ = dir_.path();
};

// The file holds exactly what was appended, however the appends fall against
// the gathering of short ones, the stretches handed to the disk and those
// dropped from the cache far behind the end.
TEST_P(WriteBehindFileOn, FileHoldsExactlyWhatWasAppended) {
    const std::string data = FastRandomBytes(100 * kMiB, 11);
    std::vector<Step> windows;  // a patch's: whole windows of 8 MiB, reserved ahead
    for (int i = 0; i < 11; ++i) windows.insert(windows.end(), {{Step::kReserve, 8 * kMiB}, Append(8 * kMiB)});
    windows.push_back(Append(12345));
    const WriteCase cases[] = {
        {"nothing", {}},
        {"one byte", {Append(1)}},
        {"short appends across the gathering", {Append(1), Append(kMiB - 2), Append(3), Append(kMiB), Append(7)}},
        {"long appends after short ones", {Append(4095), Append(3 * kMiB + 7), Append(10), Append(kMiB + 1)}},
        {"whole windows, far past the stretches kept behind", windows},
        {"reserved ahead, cut back", {{Step::kReserve, 16 * kMiB}, Append(5 * kMiB + 3)}},
        {"cleared after the write-back started", {Append(20 * kMiB), {Step::kClear}, Append(333333), Append(kMiB)}},
        {"appended after a finish", {Append(kMiB + 1), {Step::kFinish}, Append(9 * kMiB), Append(100)}},
        {"reserved after a finish", {Append(10), {Step::kFinish}, {Step::kReserve, 8 * kMiB}, Append(5)}},
        {"flushed along the way", {{Step::kFlushEvery, 16 * kMiB}, Append(3 * kMiB + 1), Append(87 * kMiB)}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder_ / "out.bin";
        WriteBehindFile writer = WriteBehindFile::Create(file);
        ASSERT_TRUE(writer) << writer.Error().message();
        std::string expected;
        std::size_t at = 0;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::kAppend:
                ASSERT_TRUE(writer.Append(data.data() + at, step.bytes)) << writer.Error().message();
                expected.append(data, at, step.bytes);
                at += step.bytes;
                break;
            case Step::kReserve: ASSERT_TRUE(writer.Reserve(writer.Size() + step.bytes)); break;
            case Step::kClear:
                ASSERT_TRUE(writer.Clear());
                expected.clear();
                break;
            case Step::kFinish: ASSERT_TRUE(writer.Finish()); break;
            case Step::kFlushEvery: writer.FlushEvery(step.bytes); break;
            }
        }
        EXPECT_EQ(writer.Size(), expected.size());
        ASSERT_TRUE(writer.FinishDurably()) << writer.Error().message();
        EXPECT_EQ(fs::file_size(file), expected.size());
        EXPECT_TRUE(ReadFile(file) == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, WriteBehindFileOn, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Memory" : "Disk"; });

// A file that cannot be made says why, and a link is not followed where the
// caller forbids it: the file it points at stays unmade.
TEST(WriteBehindFile, CreationFailsWithTheReason) {
    TempDir dir;
    fs::create_symlink(dir / "elsewhere", dir / "link");
    const struct {
        fs::path path;
        bool followLinks;
        std::errc reason;
    } refused[] = {{dir / "missing/out.bin", true, std::errc::no_such_file_or_directory},
                   {dir / "link", false, std::errc::too_many_symbolic_link_levels}};
    for (const auto& c : refused) {
        const WriteBehindFile writer = WriteBehindFile::Create(c.path, 0644, c.followLinks);
        EXPECT_FALSE(writer);
        EXPECT_EQ(writer.Error(), c.reason) << c.path;
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace
}  // namespace launcher::platform
