// Replacing a pack: one step for readers, and the old file's space given back
// even when that is done after the call returns.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

using testing::FastRandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Descriptors of this process open on files under `folder`, named or not.
int OpenFilesUnder(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        if (!ec && target.rfind(folder.string(), 0) == 0) ++count;
    }
    return count;
}

// Waits (without a deadline that a slow machine could miss by a little) for
// the old file's last descriptor to close.
bool OldFileLetGo(const fs::path& folder) {
    for (int poll = 0; poll < 600; ++poll) {
        if (OpenFilesUnder(folder) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(ReplaceFile, ReadersSeeOneFileOrTheOtherAndTheOldOneIsLetGo) {
    const struct {
        const char* name;
        bool (*replace)(const fs::path&, const fs::path&);
        std::size_t size;  // a large file's space is given back after the call
    } cases[] = {
        {"small, flushed by the move", &ReplaceFileDurably, 8},
        {"large, flushed by the move", &ReplaceFileDurably, 24 << 20},
        {"small, flushed by its writer", &ReplaceWithFlushedFile, 8},
        {"large, flushed by its writer", &ReplaceWithFlushedFile, 24 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string oldBytes = FastRandomBytes(c.size, 1), newBytes = FastRandomBytes(c.size + 3, 2);
        WriteFile(dir / "pack.so", oldBytes);
        WriteFile(dir / "pack.patched", newBytes);
        {
            File reader = File::OpenForReading(dir / "pack.so");
            ASSERT_TRUE(reader);
            ASSERT_TRUE(c.replace(dir / "pack.patched", dir / "pack.so"));
            std::string held(oldBytes.size(), '\0');
            ASSERT_TRUE(reader.ReadAt(0, held.data(), held.size()));
            EXPECT_TRUE(held == oldBytes);
        }
        EXPECT_TRUE(ReadFile(dir / "pack.so") == newBytes);
        EXPECT_FALSE(Exists(dir / "pack.patched"));
        EXPECT_TRUE(OldFileLetGo(dir.path()));
    }
}

TEST(ReplaceFile, FailedRenameLeavesBothFilesAndHoldsNothing) {
    TempDir dir;
    const std::string oldBytes = FastRandomBytes(24 << 20, 3);
    WriteFile(dir / "pack.so", oldBytes);
    WriteFile(dir / "elsewhere.patched", "new");
    fs::create_directory(dir / "folder");
    // A folder cannot take a file's place nor a file a folder's, and a
    // missing file moves nowhere.
    EXPECT_FALSE(ReplaceFileDurably(dir / "elsewhere.patched", dir / "folder"));
    EXPECT_FALSE(ReplaceFileDurably(dir / "folder", dir / "pack.so"));
    EXPECT_FALSE(ReplaceFileDurably(dir / "missing.patched", dir / "pack.so"));
    EXPECT_TRUE(ReadFile(dir / "pack.so") == oldBytes);
    EXPECT_EQ(ReadFile(dir / "elsewhere.patched"), "new");
    EXPECT_EQ(OpenFilesUnder(dir.path()), 0);
}

}  // namespace
}  // namespace launcher::platform
