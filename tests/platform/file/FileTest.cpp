/*
 * Exercises File and the helpers for unique names on a real file system. Each test works in its
 * own TempDir and checks the outcome by other means than the call under test, such as ReadFile or
 * stat, so an operation that merely claims success is noticed.
 */
#include <sys/stat.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(FileTest, WritesReadsAndCutsWhereAsked) {
    TempDir dir;
    File out = File::CreateForWriting(dir / "a.bin");
    ASSERT_TRUE(out) << out.Error().message();
    ASSERT_TRUE(out.Write("hello ", 6));
    // Offset 6 is directly behind "hello ", which makes 11 bytes; cutting at 8 then leaves "hello
    // wo".
    ASSERT_TRUE(out.WriteAt(6, "world", 5));
    EXPECT_EQ(out.Size(), 11u);
    ASSERT_TRUE(out.Truncate(8));
    ASSERT_TRUE(out.Sync());
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadFile(dir / "a.bin"), "hello wo");

    File in = File::OpenForReading(dir / "a.bin");
    ASSERT_TRUE(in);
    std::array<char, 4> four{};
    ASSERT_TRUE(in.ReadAt(2, four.data(), four.size()));
    EXPECT_EQ(std::string(four.data(), four.size()), "llo ");
    std::array<char, 16> many{};
    // The file has 8 bytes: from offset 6 two are left, and from offset 8 none. Here a short count
    // is a normal result, and 0 means the end.
    EXPECT_EQ(in.ReadSomeAt(6, many.data(), many.size()), 2u);
    EXPECT_EQ(in.ReadSomeAt(8, many.data(), many.size()), 0u);
    // Asking for bytes past the end is a failure, not a short success.
    EXPECT_FALSE(in.ReadAt(6, four.data(), four.size()));
}

TEST(FileTest, RefusesWhatIsNoRegularFileAndLinksWhereAsked) {
    TempDir dir;
    // On Linux open() accepts a folder for reading, so its success alone would not be enough for
    // this refusal.
    EXPECT_FALSE(File::OpenForReading(dir.path()));
    EXPECT_FALSE(File::OpenForReading(dir / "missing"));
    EXPECT_EQ(File::OpenForReading(dir / "missing").Error(), std::errc::no_such_file_or_directory);

    WriteFile(dir / "target", "keep");
    std::filesystem::create_symlink(dir / "target", dir / "link");
    EXPECT_FALSE(File::CreateForWriting(dir / "link", 0644, false));
    EXPECT_FALSE(File::OpenForAppending(dir / "link"));
    // Shows that the refused calls neither emptied the file behind the link nor wrote to it.
    EXPECT_EQ(ReadFile(dir / "target"), "keep");
}

TEST(FileTest, UniqueFilesAndFoldersAreNewAndTheOwnersAlone) {
    TempDir dir;
    std::optional<fs::path> first = MakeUniqueFile(dir.path(), "OO_");
    std::optional<fs::path> second = MakeUniqueFile(dir.path(), "OO_");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->filename().string().rfind("OO_", 0), 0u);

    std::optional<fs::path> folderA = MakeUniqueFolder(dir.path(), "OO");
    std::optional<fs::path> folderB = MakeUniqueFolder(dir.path(), "OO");
    ASSERT_TRUE(folderA && folderB);
    // Folders are numbered from 0, and the second call has to step over the name the first one
    // took. For files the test asks only for the prefix and for different names.
    EXPECT_EQ(folderA->filename(), "OO0");
    EXPECT_EQ(folderB->filename(), "OO1");
    struct stat info {};
    ASSERT_EQ(::stat(folderA->c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Checked first, so that the later success can only come from the change of mode.
    EXPECT_FALSE(IsExecutableByUs(*first));
    ASSERT_TRUE(MakeOwnerOnlyExecutable(*first));
    EXPECT_TRUE(IsExecutableByUs(*first));
}

}  // namespace
}  // namespace launcher::platform
