/*
 * Tests ExtractZip and GetZippedSize on real, damaged and hostile archives, along both ways an
 * archive can be read: libzip first, then a fallback reader of the project's own. An archive
 * reaches the fallback when libzip cannot open it and the trouble handler answers kRetry, which is
 * why fallback tests put a kRetry first in their script. ScriptedTroubles gives those answers and
 * records each question, so a test checks the outcome, the files on disk and exactly what was
 * asked. Several suites take a bool and run the same expectations on both paths.
 */
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ArchiveFixtures.h"
#include "core/patch/archive/ZipExtraction.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::LibzipEntry;
using testing::ListFiles;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using Trouble = ArchiveTrouble;
using Asked = std::vector<std::pair<ArchiveTrouble, fs::path>>;

// Answers the archive's troubles from a script and keeps what it was asked
// about; past the script's end it answers kExit.
class ScriptedTroubles {
public:
    // The returned handler points back to this object, which therefore has to outlive the
    // extraction.
    ArchiveTroubleHandler Handler() {
        return [this](ArchiveTrouble trouble, const fs::path& archive) {
            asked.emplace_back(trouble, archive);
            // Runs before the answer is given, so a test can change the disk between a failure and
            // the retry that follows it.
            if (onAsk) onAsk(trouble);
            // Ending here turns an unexpected extra question into a failed comparison instead of
            // an endless round of retries.
            if (answers.empty()) return ArchiveAnswer::kExit;
            const ArchiveAnswer answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
    }

    std::vector<ArchiveAnswer> answers;
    std::function<void(ArchiveTrouble)> onAsk;
    Asked asked;
};

// Holds what an extraction needs: a temporary folder, a destination inside it, scripted troubles
// and a byte count. The destination exists before each test starts.
class ZipExtractionTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dest_); }

    // Builds the expected questions, all about one archive. The comparison with `asked` covers
    // their order and number as well as their kind.
    static Asked About(const fs::path& archive, std::initializer_list<ArchiveTrouble> troubles) {
        Asked out;
        for (ArchiveTrouble trouble : troubles) out.emplace_back(trouble, archive);
        return out;
    }

    // Without a filter argument the extraction gets an empty one, and the tests that rely on this
    // expect every acceptable entry to be written.
    ExtractionOutcome Extract(const fs::path& archive, const EntryFilter& accept = {}) {
        return ExtractZip(archive, dest_, progress_, troubles_.Handler(), accept);
    }

    // An archive that libzip refuses but our reader opens: a stub in front
    // whose size the directory offsets do not account for.
    fs::path MakeFallbackOnlyArchive(const std::vector<LibzipEntry>& entries) {
        const fs::path archive = dir_ / "fallback.zip";
        // EXPECT rather than ASSERT, because a fatal assertion can be used only in a function that
        // returns void.
        EXPECT_TRUE(testing::MakeLibzipArchive(archive, entries));
        // The 4096 bytes in front move every record, while the offsets stored in the directory
        // stay as they were and are now 4096 too small.
        WriteFile(archive, testing::NoiseBytes(4096, 11) + ReadFile(archive));
        return archive;
    }

    TempDir dir_;
    // Three levels deep, so that a name climbing out with ".." still lands inside dir_, where a
    // test can see it. Being built from dir_, it must be declared after it.
    fs::path dest_ = dir_ / "one" / "two" / "dest";
    ScriptedTroubles troubles_;
    std::uint64_t reported_ = 0;
    // Adds up the reported bytes and leaves the stop flag alone, so this callback does not end an
    // extraction.
    ProgressCallback progress_ = [this](std::uint32_t bytes, bool&) { reported_ += bytes; };
};

TEST_F(ZipExtractionTest, ZippedSizeIsTheSumOfUnpackedSizes) {
    ASSERT_TRUE(testing::MakeLibzipArchive(
        dir_ / "three.zip", {{"a", std::string(10, 'a')}, {"b", std::string(20, 'b')}, {"c", std::string(30, 'c')}}));
    // 10 + 20 + 30 = 60, with no question asked on the way.
    EXPECT_EQ(GetZippedSize(dir_ / "three.zip", troubles_.Handler()), 60);
    EXPECT_TRUE(troubles_.asked.empty());
}

// A pack of 3 GiB: its size does not read as a negative number, which would
// also pass for the player's Exit.
TEST_F(ZipExtractionTest, ZippedSizeCountsEntriesOfTwoGiBAndMore) {
    const fs::path archive = dir_ / "big.zip";
    ASSERT_TRUE(testing::MakeLibzipArchive(archive, {{"a", std::string(10, 'a')}, {"big", "b"}}));
    std::string bytes = ReadFile(archive);
    const testing::ZipLayout layout = testing::ReadLayout(bytes);
    ASSERT_EQ(layout.centralHeaders.size(), 2u);
    // Only the directory's size field is changed; the entry still holds one byte, so no 3 GiB of
    // data are needed. 0xC0000000 is 3221225472, and with the 10 bytes of "a" the sum is
    // 3221225482. Held in a signed 32-bit number, the big size would come out as -1073741824.
    testing::PutU32(bytes, layout.centralHeaders[1] + 24, 0xC0000000u);  // unpacked size
    WriteFile(archive, bytes);
    EXPECT_EQ(GetZippedSize(archive, troubles_.Handler()), 10 + 0xC0000000ll);
}

TEST_F(ZipExtractionTest, ZippedSizeOfMissingArchiveAsksUntilExit) {
    const fs::path missing = dir_ / "missing.zip";
    // The retry tries to open the file again and asks the same question again. The exit then gives
    // -1, which keeps it apart from a size.
    troubles_.answers = {ArchiveAnswer::kRetry, ArchiveAnswer::kExit};
    EXPECT_EQ(GetZippedSize(missing, troubles_.Handler()), -1);
    EXPECT_EQ(troubles_.asked, About(missing, {Trouble::kSizeArchiveOpen, Trouble::kSizeArchiveOpen}));
}

TEST_F(ZipExtractionTest, ZippedSizeOfMissingArchiveIsZeroWhenGivenUp) {
    const fs::path missing = dir_ / "missing.zip";
    // Giving up counts the archive as 0 bytes, so the caller can go on, unlike the -1 for an exit.
    troubles_.answers = {ArchiveAnswer::kGiveUp};
    EXPECT_EQ(GetZippedSize(missing, troubles_.Handler()), 0);
    EXPECT_EQ(troubles_.asked, About(missing, {Trouble::kSizeArchiveOpen}));
}

// Without a handler every trouble is given up: nothing loops, nothing cancels.
TEST_F(ZipExtractionTest, NoHandlerGivesUpEveryTrouble) {
    const fs::path garbage = dir_ / "garbage.zip";
    WriteFile(garbage, testing::NoiseBytes(3000, 4));
    EXPECT_EQ(GetZippedSize(garbage, {}), 0);
    // Given up means kFailed, not kCanceled: without a handler nobody has asked for the update to
    // end.
    EXPECT_EQ(ExtractZip(garbage, dest_, progress_, {}).end, ExtractionOutcome::End::kFailed);
    EXPECT_TRUE(ListFiles(dest_).empty());
}

TEST_F(ZipExtractionTest, PrimaryPathCreatesFoldersAndRewritesEveryEntry) {
    const fs::path source = dir_ / "source";
    WriteFile(source / "res" / "deep" / "a.txt", "alpha");
    WriteFile(source / "res" / "b.txt", "bravo");
    WriteFile(source / "top.txt", "new top");
    // -D leaves out the folder entries, so only the file names carry the folders.
    ASSERT_TRUE(testing::RunZip(source, "-r -D ../res.zip res top.txt"));
    // Both texts are 7 bytes long, so a check by size alone would wrongly keep the old file.
    WriteFile(dest_ / "top.txt", "old top");  // same size, other content

    EXPECT_TRUE(Extract(dir_ / "res.zip"));
    EXPECT_EQ(ListFiles(dest_), (std::vector<std::string>{"res/b.txt", "res/deep/a.txt", "top.txt"}));
    EXPECT_EQ(ReadFile(dest_ / "res" / "deep" / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(dest_ / "top.txt"), "new top");
    // On the libzip path the progress callback hears of no bytes, even though three files were
    // written.
    EXPECT_EQ(reported_, 0u);
    EXPECT_TRUE(troubles_.asked.empty());
}

TEST_F(ZipExtractionTest, PrimaryPathReportsAnUnwritableEntryAndGoesOn) {
    ASSERT_TRUE(testing::MakeLibzipArchive(dir_ / "a.zip", {{"blocker/x.txt", "x"}, {"after.txt", "after"}}));
    // A regular file where "blocker/x.txt" needs a folder makes this one entry impossible to
    // write.
    WriteFile(dest_ / "blocker", "a file where a folder is needed");
    ::testing::internal::CaptureStderr();
    const ExtractionOutcome outcome = Extract(dir_ / "a.zip");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.end, ExtractionOutcome::End::kFailed);
    // The outcome names the entry that failed, although the extraction went on to "after.txt"
    // behind it.
    EXPECT_EQ(outcome.entry, "blocker/x.txt");
    EXPECT_EQ(ReadFile(dest_ / "blocker"), "a file where a folder is needed");
    EXPECT_NE(errors.find("Error opening destination file: " + (dest_ / "blocker" / "x.txt").string() + "\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(ReadFile(dest_ / "after.txt"), "after");
}

// The parameter picks the path: true for the fallback reader, false for libzip.
class TraversalTest : public ZipExtractionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TraversalTest, EscapingNamesAreSkippedAndTheRestIsWritten) {
    const bool fallback = GetParam();
    // Each bad name tries another way out: a leading "..", a ".." that climbs past its own folder,
    // an absolute path, a drive letter, and a backslash as separator. From the destination,
    // "a/../../x" would land in one/two/x. The two good names show that the rest still gets
    // through.
    const std::vector<LibzipEntry> entries = {{"../evil", "1"},    {"a/../../x", "2"}, {(dir_ / "abs").string(), "3"},
                                              {"C:\\x", "4"},      {"..\\back", "5"},  {"good.txt", "good"},
                                              {"sub/ok.txt", "ok"}};
    fs::path archive = dir_ / "escape.zip";
    if (fallback) {
        archive = MakeFallbackOnlyArchive(entries);
        troubles_.answers = {ArchiveAnswer::kRetry};
    } else {
        ASSERT_TRUE(testing::MakeLibzipArchive(archive, entries));
    }
    fs::create_directories(dest_ / "sub");  // the fallback makes folders only from folder entries

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Extract(archive));  // a refused name is skipped, not a failure
    ::testing::internal::GetCapturedStderr();
    // Lists the whole temporary folder, not just the destination, so that a file that escaped into
    // it would show up.
    EXPECT_EQ(ListFiles(dir_.path()), (std::vector<std::string>{archive.filename().string(), "one/two/dest/good.txt",
                                                                "one/two/dest/sub/ok.txt"}));
    // Refusing a name asks nothing. The fallback's one question is about libzip not opening the
    // archive.
    EXPECT_EQ(troubles_.asked, fallback ? About(archive, {Trouble::kLibzipOpen}) : Asked{});
}

INSTANTIATE_TEST_SUITE_P(Paths, TraversalTest, ::testing::Bool(),
                         [](const auto& naming) { return naming.param ? "Fallback" : "Primary"; });

// The parameter again chooses between the fallback reader (true) and libzip (false).
class FolderFilterTest : public ZipExtractionTest, public ::testing::WithParamInterface<bool> {};

// Slash and backslash count as the same separator, in the prefix as well as in the names:
// "packs\res/" lets both "packs/res/a.txt" and "packs\res\b.txt" through, and the second is
// written under packs/res too. "packs/data.so" shares only the first folder and stays out.
TEST_P(FolderFilterTest, OnlyEntriesBelowThePrefixAreWritten) {
    const bool fallback = GetParam();
    const std::vector<LibzipEntry> entries = {
        {"packs/res/a.txt", "a"}, {"packs\\res\\b.txt", "b"}, {"packs/data.so", "x"}, {"game/client", "y"}};
    fs::path archive = dir_ / "resources.zip";
    if (fallback) {
        archive = MakeFallbackOnlyArchive(entries);
        troubles_.answers = {ArchiveAnswer::kRetry};
    } else {
        ASSERT_TRUE(testing::MakeLibzipArchive(archive, entries));
    }
    fs::create_directories(dest_ / "packs/res");  // the fallback makes folders only from folder entries
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Extract(archive, OnlyBelow("packs\\res/")));
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ListFiles(dest_), (std::vector<std::string>{"packs/res/a.txt", "packs/res/b.txt"}));
    // An entry left out by the filter is still named on stderr.
    EXPECT_NE(errors.find("game/client"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderFilterTest, ::testing::Bool(),
                         [](const auto& naming) { return naming.param ? "Fallback" : "Primary"; });

TEST_F(ZipExtractionTest, FallbackSkipsOnlyFilesWhoseSizeAndCrcAreAlreadyRight) {
    const fs::path archive = MakeFallbackOnlyArchive(
        {{"same.txt", "hello world"}, {"lookalike.txt", "hello world"}, {"diff.txt", "new content"}});
    WriteFile(dest_ / "same.txt", "hello world");
    WriteFile(dest_ / "lookalike.txt", "HELLO WORLD");  // right size, wrong bytes: an earlier run's leftover
    WriteFile(dest_ / "diff.txt", "old");
    // The writer has to lift the read-only mark to replace this file, and the file must be
    // writable afterwards.
    platform::SetReadOnly(dest_ / "diff.txt", true);
    troubles_.answers = {ArchiveAnswer::kRetry};

    EXPECT_TRUE(Extract(archive));
    EXPECT_EQ(ReadFile(dest_ / "same.txt"), "hello world");
    EXPECT_EQ(ReadFile(dest_ / "lookalike.txt"), "hello world");
    EXPECT_EQ(ReadFile(dest_ / "diff.txt"), "new content");
    EXPECT_FALSE(platform::IsReadOnly(dest_ / "diff.txt"));
    // Only the two that were not right yet went through the writer.
    EXPECT_EQ(reported_, std::string("hello world").size() + std::string("new content").size());
    EXPECT_EQ(troubles_.asked, About(archive, {Trouble::kLibzipOpen}));
}

TEST_F(ZipExtractionTest, FallbackStopsQuietlyWhenTheCallbackAsks) {
    const fs::path archive =
        MakeFallbackOnlyArchive({{"first.bin", testing::NoiseBytes(50000, 2)}, {"second.txt", "2"}});
    troubles_.answers = {ArchiveAnswer::kRetry};
    // Asks to stop at the first report, which comes before that piece is written.
    const ProgressCallback stopAtOnce = [](std::uint32_t, bool& stop) { stop = true; };
    EXPECT_EQ(ExtractZip(archive, dest_, stopAtOnce, troubles_.Handler()).end, ExtractionOutcome::End::kCanceled);
    // The first file has been created but is still empty, and the second was not begun. A stop
    // from the callback is a cancel, so the handler is not asked about it.
    EXPECT_EQ(ListFiles(dest_), std::vector<std::string>{"first.bin"});
    EXPECT_EQ(fs::file_size(dest_ / "first.bin"), 0u);
    EXPECT_EQ(troubles_.asked, About(archive, {Trouble::kLibzipOpen}));
}

TEST_F(ZipExtractionTest, FallbackRetryWritesTheFailedEntryAgain) {
    const fs::path archive = MakeFallbackOnlyArchive({{"blocked/file.txt", "inside"}, {"after.txt", "after"}});
    // The first answer moves on to the fallback reader, the second repeats the failed entry.
    troubles_.answers = {ArchiveAnswer::kRetry, ArchiveAnswer::kRetry};
    // The archive has no entry for the folder "blocked", so the first attempt fails. Making the
    // folder while the question is open lets the retry succeed.
    troubles_.onAsk = [this](ArchiveTrouble trouble) {
        if (trouble == Trouble::kEntryExtract) fs::create_directory(dest_ / "blocked");
    };
    EXPECT_TRUE(Extract(archive));
    // A single question about the entry shows that the retry worked, and "after.txt" shows that
    // the extraction then went on.
    EXPECT_EQ(troubles_.asked, About(archive, {Trouble::kLibzipOpen, Trouble::kEntryExtract}));
    EXPECT_EQ(ReadFile(dest_ / "blocked" / "file.txt"), "inside");
    EXPECT_EQ(ReadFile(dest_ / "after.txt"), "after");
}

TEST_F(ZipExtractionTest, FallbackExitAtAFailedEntryCancelsTheUpdate) {
    const fs::path archive = MakeFallbackOnlyArchive({{"blocked/file.txt", "inside"}, {"after.txt", "after"}});
    // Nothing is repaired this time, so the retry of the entry fails again and asks once more;
    // that second question gets the exit.
    troubles_.answers = {ArchiveAnswer::kRetry, ArchiveAnswer::kRetry, ArchiveAnswer::kExit};
    EXPECT_EQ(Extract(archive).end, ExtractionOutcome::End::kCanceled);
    EXPECT_EQ(troubles_.asked, About(archive, {Trouble::kLibzipOpen, Trouble::kEntryExtract, Trouble::kEntryExtract}));
    // "after.txt" is missing as well: an exit ends the extraction instead of passing on to the
    // next entry.
    EXPECT_TRUE(ListFiles(dest_).empty());
}

TEST_F(ZipExtractionTest, UnreadableArchiveAsksForBothReaders) {
    const fs::path archive = dir_ / "garbage.zip";
    WriteFile(archive, testing::NoiseBytes(3000, 4));
    // The first retry leads from libzip to the fallback reader, which cannot open the noise
    // either. The second makes that reader try again, and giving up then ends in kFailed rather
    // than kCanceled.
    troubles_.answers = {ArchiveAnswer::kRetry, ArchiveAnswer::kRetry, ArchiveAnswer::kGiveUp};
    EXPECT_EQ(Extract(archive).end, ExtractionOutcome::End::kFailed);
    EXPECT_EQ(troubles_.asked, About(archive, {Trouble::kLibzipOpen, Trouble::kReaderOpen, Trouble::kReaderOpen}));
    EXPECT_TRUE(ListFiles(dest_).empty());
}

TEST_F(ZipExtractionTest, ExitWhenLibzipCannotOpenCancelsWithoutTheFallback) {
    // The fallback could read this archive, so the empty destination shows that the exit kept it
    // from being tried.
    const fs::path archive = MakeFallbackOnlyArchive({{"file.txt", "data"}});
    troubles_.answers = {ArchiveAnswer::kExit};
    EXPECT_EQ(Extract(archive).end, ExtractionOutcome::End::kCanceled);
    EXPECT_EQ(troubles_.asked, About(archive, {Trouble::kLibzipOpen}));
    EXPECT_TRUE(ListFiles(dest_).empty());
}

TEST_F(ZipExtractionTest, FallbackFailsOnADamagedDirectoryInsteadOfStoppingQuietly) {
    ASSERT_TRUE(
        testing::MakeLibzipArchive(dir_ / "a.zip", {{"first.txt", "1"}, {"second.txt", "2"}, {"third.txt", "3"}}));
    std::string bytes = ReadFile(dir_ / "a.zip");
    // Overwrites the signature at the start of the second directory record, so the reader can no
    // longer take it for an entry.
    testing::PutU32(bytes, testing::ReadLayout(bytes).centralHeaders[1], 0x12345678u);
    const fs::path archive = dir_ / "fallback.zip";
    WriteFile(archive, testing::NoiseBytes(4096, 11) + bytes);
    troubles_.answers = {ArchiveAnswer::kRetry};

    const ExtractionOutcome outcome = Extract(archive);
    EXPECT_EQ(outcome.end, ExtractionOutcome::End::kFailed);
    // The damaged record yields no name, so the entry is given by its index, counted from 0: "#1"
    // is the second.
    EXPECT_EQ(outcome.entry, "#1");
    // The first entry was written before the damage was met; nothing after it is attempted. The
    // handler is not asked, as the one question below is about libzip.
    EXPECT_EQ(ListFiles(dest_), std::vector<std::string>{"first.txt"});
    EXPECT_EQ(troubles_.asked, About(archive, {Trouble::kLibzipOpen}));
}

// Entry data that does not match its directory record. Each case damages
// "bad.bin", the second of three entries; on both paths the extraction must
// fail naming it, and no file of that name may be left to pass for finished.
struct DataFault {
    // Becomes part of the test's name, so it is made of letters only and must be unique.
    const char* name;
    bool deflate;  // how bad.bin is packed
    // Changes the archive's bytes in place. The offsets are those of bad.bin's directory record,
    // its local header and its packed data, counted before any stub is put in front.
    std::function<void(std::string& bytes, std::uint64_t central, std::uint64_t local, std::uint64_t data)> damage;
    const char* primaryReason;   // what the reason must say on the libzip path
    const char* fallbackReason;  // and on our reader's path
};

// Makes gtest show a fault by its name, as its function member has no readable form.
void PrintTo(const DataFault& fault, std::ostream* out) { *out << fault.name; }

// The true unpacked size of bad.bin, from which the cases below derive their wrong sizes.
constexpr std::uint32_t kBadSize = 40000;

// Writes the size into both records, so that they agree with each other and only the data
// contradicts them.
void SetUnpackedSize(std::string& bytes, std::uint64_t central, std::uint64_t local, std::uint32_t size) {
    testing::PutU32(bytes, central + 24, size);
    testing::PutU32(bytes, local + 22, size);
}

// Pairs each fault with a bool for the path, true being the fallback.
class DataFaultTest : public ZipExtractionTest, public ::testing::WithParamInterface<std::tuple<DataFault, bool>> {};

TEST_P(DataFaultTest, EntryFailsAndLeavesNoFile) {
    const auto& [fault, fallback] = GetParam();
    const std::string first = testing::NoiseBytes(5000, 1);
    fs::path archive = dir_ / "damaged.zip";
    ASSERT_TRUE(testing::MakeLibzipArchive(
        archive,
        {{"first.txt", first}, {"bad.bin", testing::NoiseBytes(kBadSize, 2), fault.deflate}, {"last.txt", "last"}}));
    std::string bytes = ReadFile(archive);
    const testing::ZipLayout layout = testing::ReadLayout(bytes);
    // Must run before the stub goes in front, because the layout's offsets belong to the archive
    // as libzip wrote it.
    fault.damage(bytes, layout.centralHeaders[1], layout.localHeaders[1], layout.dataStarts[1]);
    if (fallback) {
        bytes = testing::NoiseBytes(4096, 11) + bytes;  // libzip refuses it, our reader does not
        // The first answer opens the fallback reader, the second gives up bad.bin when its
        // extraction fails.
        troubles_.answers = {ArchiveAnswer::kRetry, ArchiveAnswer::kGiveUp};
    }
    WriteFile(archive, bytes);
    // Reads back the size that the archive now claims, which the damage may have changed. The stub
    // has moved the record by 4096 bytes on the fallback path.
    const std::uint32_t declared = testing::GetU32(bytes, layout.centralHeaders[1] + 24 + (fallback ? 4096 : 0));

    ::testing::internal::CaptureStderr();
    const ExtractionOutcome outcome = Extract(archive);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.end, ExtractionOutcome::End::kFailed) << log;
    EXPECT_EQ(outcome.entry, "bad.bin");
    EXPECT_NE(outcome.reason.find(fallback ? fault.fallbackReason : fault.primaryReason), std::string::npos)
        << outcome.reason;
    EXPECT_FALSE(fs::exists(dest_ / "bad.bin"));
    // The entry before the damaged one must be whole, so the failure did not spread backwards.
    EXPECT_EQ(ReadFile(dest_ / "first.txt"), first);
    // Our reader reports each piece before it writes it: never past the declared size.
    EXPECT_LE(reported_, first.size() + declared);
    if (fallback) {
        // The damage is asked about once, as a failed entry, and the answer gives that entry up.
        EXPECT_EQ(troubles_.asked, About(archive, {Trouble::kLibzipOpen, Trouble::kEntryExtract}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFaultTest,
    ::testing::Combine(::testing::Values(DataFault{"StoredBytesGarbled", false,
                                                   [](std::string& b, auto, auto, auto data) {
                                                       // Flips every bit of one byte. The entry is stored,
                                                       // so its length stays right and only the checksum
                                                       // can tell.
                                                       b[data + 100] = static_cast<char>(~b[data + 100]);
                                                   },
                                                   "CRC", "CRC-32"},
                                         DataFault{"CrcRecordWrong", true,
                                                   [](std::string& b, auto central, auto local, auto) {
                                                       // The data is intact here; the recorded checksum is
                                                       // off by one bit, in the directory and in the local
                                                       // header alike.
                                                       testing::PutU32(b, central + 16,
                                                                       testing::GetU32(b, central + 16) ^ 1u);
                                                       testing::PutU32(b, local + 14,
                                                                       testing::GetU32(b, local + 14) ^ 1u);
                                                   },
                                                   "CRC", "CRC-32"},
                                         DataFault{"StoredDeclaredSmaller", false,
                                                   [](std::string& b, auto central, auto local, auto) {
                                                       // Declares 39000 bytes while 40000 are stored, so
                                                       // the data runs past its declared end.
                                                       SetUnpackedSize(b, central, local, kBadSize - 1000);
                                                   },
                                                   "more than its declared", "declared size"},
                                         DataFault{"DeflatedDeclaredSmaller", true,
                                                   [](std::string& b, auto central, auto local, auto) {
                                                       // The packed stream unpacks to 40000 bytes against
                                                       // 1000 declared, so the reader has to stop in the
                                                       // middle of it.
                                                       SetUnpackedSize(b, central, local, 1000);
                                                   },
                                                   "more than its declared", "declared size"},
                                         DataFault{"DeclaredLarger", true,
                                                   [](std::string& b, auto central, auto local, auto) {
                                                       // Declares 41000 bytes, but the stream ends after
                                                       // 40000.
                                                       SetUnpackedSize(b, central, local, kBadSize + 1000);
                                                   },
                                                   "", "declared size"},
                                         DataFault{"DeflatedDataCutShort", true,
                                                   [](std::string& b, auto central, auto local, auto) {
                                                       // Sets the packed size to 100 in both records. Noise
                                                       // hardly shrinks, so the stream is cut off long
                                                       // before its end.
                                                       testing::PutU32(b, central + 20, 100);
                                                       testing::PutU32(b, local + 18, 100);
                                                   },
                                                   "", "read, decompression"}),
                       ::testing::Bool()),
    [](const auto& naming) {
        // Joins the fault and the path, as in "CrcRecordWrongFallback", which keeps the name
        // unique for each pair.
        return std::string(std::get<0>(naming.param).name) + (std::get<1>(naming.param) ? "Fallback" : "Primary");
    });

// A full disk, made deterministic: the child that extracts may not grow any
// file past 64 KiB, so the big entry's writes fail part-way as they would on
// a full disk. The child reports the outcome; the parent looks at the files.
class WriteFailureTest : public ZipExtractionTest, public ::testing::WithParamInterface<bool> {
protected:
    // Must run in a child process: the file size limit stays in force for the rest of the process,
    // and the function ends by leaving it.
    [[noreturn]] void ExtractOnAFullDiskAndExit(const fs::path& archive) {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the child
        // Soft and hard limit are both 65536 bytes, which the 300000 bytes of big.bin exceed and
        // the small entries do not.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const ExtractionOutcome outcome = Extract(archive);
        // Goes to stderr, where the parent's EXPECT_EXIT matches it; the reason is there to
        // explain a mismatch.
        std::fprintf(stderr, "outcome %d %s: %s\n", static_cast<int>(outcome.end), outcome.entry.c_str(),
                     outcome.reason.c_str());
        // Leaves at once, with no destructors and no exit handlers, so the folder stays as the
        // extraction left it for the parent to look at. The exit code is 0 only when big.bin is
        // the entry that failed.
        std::_Exit(outcome.end == ExtractionOutcome::End::kFailed && outcome.entry == "big.bin" ? 0 : 1);
    }
};

TEST_P(WriteFailureTest, FailedWriteFailsTheEntryAndLeavesNoFile) {
    const bool fallback = GetParam();
    // big.bin is stored, not deflated, and it stands between two small entries.
    const std::vector<LibzipEntry> entries = {
        {"small.txt", "small"}, {"big.bin", testing::NoiseBytes(300000, 5), false}, {"after.txt", "after"}};
    fs::path archive = dir_ / "big.zip";
    if (fallback) {
        archive = MakeFallbackOnlyArchive(entries);
        // Set before the child starts, which then answers from its own copy of the script.
        troubles_.answers = {ArchiveAnswer::kRetry, ArchiveAnswer::kGiveUp};
    } else {
        ASSERT_TRUE(testing::MakeLibzipArchive(archive, entries));
    }

    // The archive is larger than 64 KiB itself, so it has to be built before this point, outside
    // the limit. The 2 in the pattern is the number of kFailed.
    EXPECT_EXIT(ExtractOnAFullDiskAndExit(archive), ::testing::ExitedWithCode(0), "outcome 2 big\\.bin");
    // The part of big.bin that did fit must have been removed, while the small file written before
    // it stays.
    EXPECT_FALSE(fs::exists(dest_ / "big.bin"));
    EXPECT_EQ(ReadFile(dest_ / "small.txt"), "small");
}

INSTANTIATE_TEST_SUITE_P(Paths, WriteFailureTest, ::testing::Bool(),
                         [](const auto& naming) { return naming.param ? "Fallback" : "Primary"; });

}  // namespace
}  // namespace launcher
