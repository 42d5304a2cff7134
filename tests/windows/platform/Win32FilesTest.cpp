// Files on Windows: wide paths, replacement of a file others hold open,
// unbuffered writes of any length, file times.
#include <string>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/PlayerSession.h"
#include "platform/UncachedFileWriter.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

using launcher::testing::ReadFile;

// Runs the platform layer's file functions against real files in a temporary folder, which each
// test makes for itself. What a call did is mostly confirmed by reading the file back with
// ReadFile, not by its return value alone. Handles are kept in inner blocks where a later step
// needs them closed.
TEST(Win32Files, NamesOutsideTheCodePageRoundTrip) {
    launcher::testing::TempDir dir;
    // Written as UTF-8 bytes, so the name does not depend on the encoding the compiler assumes for
    // the source.
    const std::string name = "\xd0\x98\xd0\xb3\xd1\x80\xd0\xb0 \xe6\xb8\xb8\xe6\x88\x8f";  // "Игра 游戏"
    const fs::path folder = PathFromUtf8(name);
    ASSERT_TRUE(CreateOneFolder(dir.path() / folder));
    ASSERT_TRUE(WriteFileAtomically(dir.path() / folder / "pack.so", "data"));
    EXPECT_EQ(Utf8Of(folder), name);
    EXPECT_EQ(FileNameOf(dir.path() / folder), name);
    EXPECT_EQ(ReadFile(dir.path() / folder / "pack.so"), "data");
    // The setting ends in a backslash, which must not leave a doubled separator or an empty part
    // in the joined path.
    EXPECT_EQ(JoinSetting(dir.path(), name + "\\", "pack.so"), dir.path() / folder / "pack.so");
}

// Windows replaces no file that is open, whatever its sharing: the
// replacement waits for the reader and, until then, loses neither file.
TEST(Win32Files, ReplacesAFileInOneStepOnceNobodyHoldsItOpen) {
    launcher::testing::TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir.path() / "pack.so", "old pack"));
    ASSERT_TRUE(WriteFileAtomically(dir.path() / "pack.so.new", "new pack"));
    {
        File reader = File::OpenForReading(dir.path() / "pack.so");
        ASSERT_TRUE(reader) << reader.Error().message();
        // The failed replacement must change nothing: the open reader still sees the old bytes,
        // and the new file is still there under its own name for another try.
        EXPECT_FALSE(ReplaceFileDurably(dir.path() / "pack.so.new", dir.path() / "pack.so"));
        std::string old(8, '\0');
        ASSERT_TRUE(reader.ReadAt(0, old.data(), old.size()));
        EXPECT_EQ(old, "old pack");
        EXPECT_EQ(ReadFile(dir.path() / "pack.so.new"), "new pack");
    }
    // The reader was closed at the end of the block, so the same call now succeeds and uses up the
    // ".new" file.
    EXPECT_TRUE(ReplaceFileDurably(dir.path() / "pack.so.new", dir.path() / "pack.so"));
    EXPECT_EQ(ReadFile(dir.path() / "pack.so"), "new pack");
    EXPECT_FALSE(Exists(dir.path() / "pack.so.new"));
}

TEST(Win32Files, ReplacesAFolderWholeAndLeavesTheOldAside) {
    launcher::testing::TempDir dir;
    ASSERT_TRUE(CreateOneFolder(dir.path() / "game"));
    ASSERT_TRUE(WriteFileAtomically(dir.path() / "game" / "a", "old"));
    ASSERT_TRUE(CreateOneFolder(dir.path() / "game.new"));
    ASSERT_TRUE(WriteFileAtomically(dir.path() / "game.new" / "a", "new"));
    // The arguments are the new folder, the place it takes and the name the old one is moved to;
    // "game.old" does not exist beforehand.
    ASSERT_TRUE(ReplaceFolderDurably(dir.path() / "game.new", dir.path() / "game", dir.path() / "game.old"));
    EXPECT_EQ(ReadFile(dir.path() / "game" / "a"), "new");
    EXPECT_EQ(ReadFile(dir.path() / "game.old" / "a"), "old");
}

TEST(Win32Files, UnbufferedWriterKeepsEveryLength) {
    launcher::testing::TempDir dir;
    // Unbuffered writes on Windows go out in whole sectors, so lengths that do not fill one are
    // the hard cases: nothing, one byte, exactly 4096 bytes, and 4 MiB plus 4097, which leaves a
    // single byte over after the last full 4096.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{(4u << 20) + 4097}}) {
        const std::string bytes = launcher::testing::RandomBytes(size, static_cast<unsigned>(size));
        const fs::path path = dir.path() / ("out" + std::to_string(size));
        {
            UncachedFileWriter writer = UncachedFileWriter::Create(path);
            ASSERT_TRUE(writer) << writer.Error().message();
            // Reserves 100 bytes more than will be written; the finished file must still have the
            // written length, not the reserved one.
            ASSERT_TRUE(writer.Reserve(size + 100));
            ASSERT_TRUE(writer.Append(bytes.data(), bytes.size()));
            ASSERT_TRUE(writer.Finish()) << writer.Error().message();
            EXPECT_EQ(writer.Size(), size);
        }
        EXPECT_EQ(ReadFile(path), bytes) << size;
    }
}

TEST(Win32Files, FileTimesAndReadOnlyMarks) {
    launcher::testing::TempDir dir;
    const fs::path path = dir.path() / "file";
    ASSERT_TRUE(WriteFileAtomically(path, "x"));
    // Nanoseconds since 1970. Windows keeps file times in steps of 100 ns, and this value is a
    // whole number of them.
    constexpr std::int64_t kWrite = 1'600'000'000'123'456'700;
    ASSERT_TRUE(SetFileTimes(path, std::nullopt, kWrite));
    // The C runtime's stat, which std::filesystem reads times with here, keeps
    // whole seconds only.
    const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(path));
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(written).time_since_epoch().count(), kWrite / 1'000'000'000);
    ASSERT_TRUE(SetReadOnly(path, true));
    EXPECT_TRUE(IsReadOnly(path));
    // Windows does not delete a file while it is marked read-only, so the mark has to go first.
    EXPECT_TRUE(ClearReadOnlyAndDelete(path));
    EXPECT_FALSE(Exists(path));
}

TEST(Win32Files, OpenRefusesFoldersAndReportsMissingFiles) {
    launcher::testing::TempDir dir;
    // The errors compare equal to portable std::errc conditions, so callers need no Windows error
    // codes.
    EXPECT_EQ(File::OpenForReading(dir.path()).Error(), std::errc::is_a_directory);
    EXPECT_EQ(File::OpenForReading(dir.path() / "missing").Error(), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(PlayerCanWriteFolder(dir.path()));
}

// Two starts on one installation name it in different spellings.
TEST(Win32Files, OneFolderHasOneIdentityHoweverItIsSpelled) {
    launcher::testing::TempDir dir;
    ASSERT_TRUE(CreateOneFolder(dir.path() / "Ostrand Game"));
    const std::string identity = FolderIdentity(dir.path() / "Ostrand Game");
    // Upper case, lower case with a trailing backslash, and a detour through "." and "..": all
    // lead to the one folder made above.
    for (const fs::path& spelling :
         {dir.path() / "OSTRAND GAME", dir.path() / "ostrand game\\", dir.path() / "Ostrand Game\\.\\..\\Ostrand Game"}) {
        EXPECT_EQ(FolderIdentity(spelling), identity) << Utf8Of(spelling);
    }
    // This folder was never made, yet asking for its identity must still give a value of its own.
    EXPECT_NE(FolderIdentity(dir.path() / "Ostrand Game 2"), identity);
}

}  // namespace
}  // namespace launcher::platform
