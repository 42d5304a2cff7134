#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>

#include "ArchiveFixtures.h"
#include "core/locale/Localizer.h"
#include "core/patch/archive/ZipExtraction.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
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

constexpr int kSizeOpenLine = 1548;
constexpr int kLibzipOpenLine = 1670;
constexpr int kReaderOpenLine = 1698;
constexpr int kEntryLine = 1799;

// Answers the error dialogs from a script; past its end it answers Exit.
class ScriptedQuestion : public UserQuestion {
public:
    int AskRetryOrExit(const std::string& caption, const std::string& message) override {
        captions.push_back(caption);
        messages.push_back(message);
        if (onAsk) onAsk(message);
        if (answers.empty()) return kDialogExit;
        int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    std::vector<int> answers;
    std::function<void(const std::string&)> onAsk;
    std::vector<std::string> captions;
    std::vector<std::string> messages;
};

class ZipExtractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        updateStatus().ResetForTesting();
        InstallUserQuestion(question_);
        fs::create_directories(dest_);
    }
    void TearDown() override {
        InstallUserQuestion(nullptr);
        updateStatus().ResetForTesting();
    }

    static std::string Message(int line, const fs::path& archive) {
        return getL("UPDATE_ERROR_MSG") + " (File: core/patch/archive/ZipExtraction:" + std::to_string(line) +
               ")\r\n" + archive.string();
    }
    std::vector<std::string> Messages(std::initializer_list<int> lines, const fs::path& archive) const {
        std::vector<std::string> out;
        for (int line : lines) out.push_back(Message(line, archive));
        return out;
    }

    // An archive that libzip refuses but our reader opens: a stub in front
    // whose size the directory offsets do not account for.
    fs::path MakeFallbackOnlyArchive(const std::vector<LibzipEntry>& entries) {
        const fs::path archive = dir_ / "fallback.zip";
        EXPECT_TRUE(testing::MakeLibzipArchive(archive, entries));
        WriteFile(archive, testing::NoiseBytes(4096, 11) + ReadFile(archive));
        return archive;
    }

    TempDir dir_;
    fs::path dest_ = dir_ / "one" / "two" / "dest";
    std::shared_ptr<ScriptedQuestion> question_ = std::make_shared<ScriptedQuestion>();
    std::uint64_t reported_ = 0;
    ProgressCallback progress_ = [this](std::uint32_t bytes, bool&) { reported_ += bytes; };
};

TEST_F(ZipExtractionTest, ZippedSizeIsTheSumOfUnpackedSizes) {
    ASSERT_TRUE(testing::MakeLibzipArchive(
        dir_ / "three.zip", {{"a", std::string(10, 'a')}, {"b", std::string(20, 'b')}, {"c", std::string(30, 'c')}}));
    EXPECT_EQ(GetZippedSize(dir_ / "three.zip"), 60);
    EXPECT_TRUE(question_->messages.empty());
}

TEST_F(ZipExtractionTest, ZippedSizeOfMissingArchiveAsksUntilExit) {
    const fs::path missing = dir_ / "missing.zip";
    question_->answers = {kDialogRetry, kDialogExit};
    EXPECT_EQ(GetZippedSize(missing), -1);
    EXPECT_EQ(question_->messages, Messages({kSizeOpenLine, kSizeOpenLine}, missing));
    EXPECT_EQ(question_->captions.front(), getL("Error"));
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_CANCELED);
    EXPECT_EQ(updateStatus().GetState().progress, -1);
}

TEST_F(ZipExtractionTest, ZippedSizeOfMissingArchiveIsZeroWhenTheDialogIsDismissed) {
    question_->answers = {kDialogDismissed};
    EXPECT_EQ(GetZippedSize(dir_ / "missing.zip"), 0);
    EXPECT_EQ(question_->messages.size(), 1u);
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_IDLE);
}

TEST_F(ZipExtractionTest, PrimaryPathCreatesFoldersAndRewritesEveryEntry) {
    const fs::path source = dir_ / "source";
    WriteFile(source / "res" / "deep" / "a.txt", "alpha");
    WriteFile(source / "res" / "b.txt", "bravo");
    WriteFile(source / "top.txt", "new top");
    // -D leaves out the folder entries, so only the file names carry the folders.
    ASSERT_TRUE(testing::RunZip(source, "-r -D ../res.zip res top.txt"));
    WriteFile(dest_ / "top.txt", "old top");  // same size, other content

    EXPECT_TRUE(ExtractZip(dir_ / "res.zip", dest_, progress_));
    EXPECT_EQ(ListFiles(dest_), (std::vector<std::string>{"res/b.txt", "res/deep/a.txt", "top.txt"}));
    EXPECT_EQ(ReadFile(dest_ / "res" / "deep" / "a.txt"), "alpha");
    EXPECT_EQ(ReadFile(dest_ / "top.txt"), "new top");
    EXPECT_EQ(reported_, 0u);
    EXPECT_TRUE(question_->messages.empty());
}

TEST_F(ZipExtractionTest, PrimaryPathReportsAnUnwritableEntryAndGoesOn) {
    ASSERT_TRUE(testing::MakeLibzipArchive(dir_ / "a.zip", {{"blocker/x.txt", "x"}, {"after.txt", "after"}}));
    WriteFile(dest_ / "blocker", "a file where a folder is needed");
    ::testing::internal::CaptureStderr();
    const ExtractionOutcome outcome = ExtractZip(dir_ / "a.zip", dest_, progress_);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.end, ExtractionOutcome::End::kFailed);
    EXPECT_EQ(outcome.entry, "blocker/x.txt");
    EXPECT_EQ(ReadFile(dest_ / "blocker"), "a file where a folder is needed");
    EXPECT_NE(errors.find("Error opening destination file: " + (dest_ / "blocker" / "x.txt").string() + "\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(ReadFile(dest_ / "after.txt"), "after");
}

class TraversalTest : public ZipExtractionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TraversalTest, EscapingNamesAreSkippedAndTheRestIsWritten) {
    const bool fallback = GetParam();
    const std::vector<LibzipEntry> entries = {
        {"../evil", "1"},  {"a/../../x", "2"},   {(dir_ / "abs").string(), "3"}, {"C:\\x", "4"},
        {"..\\back", "5"}, {"good.txt", "good"}, {"sub/ok.txt", "ok"}};
    fs::path archive = dir_ / "escape.zip";
    if (fallback) {
        archive = MakeFallbackOnlyArchive(entries);
        question_->answers = {kDialogRetry};
    } else {
        ASSERT_TRUE(testing::MakeLibzipArchive(archive, entries));
    }
    fs::create_directories(dest_ / "sub");  // the fallback makes folders only from folder entries

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(ExtractZip(archive, dest_, progress_));  // a refused name is skipped, not a failure
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ListFiles(dir_.path()),
              (std::vector<std::string>{archive.filename().string(), "one/two/dest/good.txt", "one/two/dest/sub/ok.txt"}));
    EXPECT_EQ(question_->messages, fallback ? Messages({kLibzipOpenLine}, archive) : std::vector<std::string>{});
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_IDLE);
}

INSTANTIATE_TEST_SUITE_P(Paths, TraversalTest, ::testing::Bool(),
                         [](const auto& naming) { return naming.param ? "Fallback" : "Primary"; });

class FolderFilterTest : public ZipExtractionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FolderFilterTest, OnlyEntriesBelowThePrefixAreWritten) {
    const bool fallback = GetParam();
    const std::vector<LibzipEntry> entries = {{"packs/res/a.txt", "a"}, {"packs\\res\\b.txt", "b"},
                                              {"packs/data.so", "x"}, {"game/client", "y"}};
    fs::path archive = dir_ / "resources.zip";
    if (fallback) {
        archive = MakeFallbackOnlyArchive(entries);
        question_->answers = {kDialogRetry};
    } else {
        ASSERT_TRUE(testing::MakeLibzipArchive(archive, entries));
    }
    fs::create_directories(dest_ / "packs/res");  // the fallback makes folders only from folder entries
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(ExtractZip(archive, dest_, progress_, OnlyBelow("packs\\res/")));
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ListFiles(dest_), (std::vector<std::string>{"packs/res/a.txt", "packs/res/b.txt"}));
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
    platform::SetReadOnly(dest_ / "diff.txt", true);
    question_->answers = {kDialogRetry};

    EXPECT_TRUE(ExtractZip(archive, dest_, progress_));
    EXPECT_EQ(ReadFile(dest_ / "same.txt"), "hello world");
    EXPECT_EQ(ReadFile(dest_ / "lookalike.txt"), "hello world");
    EXPECT_EQ(ReadFile(dest_ / "diff.txt"), "new content");
    EXPECT_FALSE(platform::IsReadOnly(dest_ / "diff.txt"));
    // Only the two that were not right yet went through the writer.
    EXPECT_EQ(reported_, std::string("hello world").size() + std::string("new content").size());
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine}, archive));
}

TEST_F(ZipExtractionTest, FallbackStopsQuietlyWhenTheCallbackAsks) {
    const fs::path archive = MakeFallbackOnlyArchive({{"first.bin", testing::NoiseBytes(50000, 2)}, {"second.txt", "2"}});
    question_->answers = {kDialogRetry};
    EXPECT_EQ(ExtractZip(archive, dest_, [](std::uint32_t, bool& stop) { stop = true; }).end,
              ExtractionOutcome::End::kCanceled);
    EXPECT_EQ(ListFiles(dest_), std::vector<std::string>{"first.bin"});
    EXPECT_EQ(fs::file_size(dest_ / "first.bin"), 0u);
    EXPECT_EQ(question_->messages.size(), 1u);
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_IDLE);
}

TEST_F(ZipExtractionTest, FallbackRetryWritesTheFailedEntryAgain) {
    const fs::path archive = MakeFallbackOnlyArchive({{"blocked/file.txt", "inside"}, {"after.txt", "after"}});
    question_->answers = {kDialogRetry, kDialogRetry};
    question_->onAsk = [this](const std::string& message) {
        if (message.find(":1799)") != std::string::npos) fs::create_directory(dest_ / "blocked");
    };
    EXPECT_TRUE(ExtractZip(archive, dest_, progress_));
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine, kEntryLine}, archive));
    EXPECT_EQ(ReadFile(dest_ / "blocked" / "file.txt"), "inside");
    EXPECT_EQ(ReadFile(dest_ / "after.txt"), "after");
}

TEST_F(ZipExtractionTest, FallbackExitAtAFailedEntryCancelsTheUpdate) {
    const fs::path archive = MakeFallbackOnlyArchive({{"blocked/file.txt", "inside"}, {"after.txt", "after"}});
    question_->answers = {kDialogRetry, kDialogRetry, kDialogExit};
    EXPECT_EQ(ExtractZip(archive, dest_, progress_).end, ExtractionOutcome::End::kCanceled);
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine, kEntryLine, kEntryLine}, archive));
    EXPECT_TRUE(ListFiles(dest_).empty());
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_CANCELED);
    EXPECT_EQ(updateStatus().GetState().progress, -1);
}

TEST_F(ZipExtractionTest, UnreadableArchiveAsksForBothReaders) {
    const fs::path archive = dir_ / "garbage.zip";
    WriteFile(archive, testing::NoiseBytes(3000, 4));
    question_->answers = {kDialogRetry, kDialogRetry, kDialogDismissed};
    EXPECT_EQ(ExtractZip(archive, dest_, progress_).end, ExtractionOutcome::End::kFailed);
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine, kReaderOpenLine, kReaderOpenLine}, archive));
    EXPECT_TRUE(ListFiles(dest_).empty());
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_IDLE);
}

TEST_F(ZipExtractionTest, ExitWhenLibzipCannotOpenCancelsWithoutTheFallback) {
    const fs::path archive = MakeFallbackOnlyArchive({{"file.txt", "data"}});
    question_->answers = {kDialogExit};
    EXPECT_EQ(ExtractZip(archive, dest_, progress_).end, ExtractionOutcome::End::kCanceled);
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine}, archive));
    EXPECT_TRUE(ListFiles(dest_).empty());
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_CANCELED);
}

TEST_F(ZipExtractionTest, FallbackFailsOnADamagedDirectoryInsteadOfStoppingQuietly) {
    ASSERT_TRUE(testing::MakeLibzipArchive(dir_ / "a.zip", {{"first.txt", "1"}, {"second.txt", "2"}, {"third.txt", "3"}}));
    std::string bytes = ReadFile(dir_ / "a.zip");
    testing::PutU32(bytes, testing::ReadLayout(bytes).centralHeaders[1], 0x12345678u);
    const fs::path archive = dir_ / "fallback.zip";
    WriteFile(archive, testing::NoiseBytes(4096, 11) + bytes);
    question_->answers = {kDialogRetry};

    const ExtractionOutcome outcome = ExtractZip(archive, dest_, progress_);
    EXPECT_EQ(outcome.end, ExtractionOutcome::End::kFailed);
    EXPECT_EQ(outcome.entry, "#1");
    EXPECT_EQ(ListFiles(dest_), std::vector<std::string>{"first.txt"});
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine}, archive));
}

// Entry data that does not match its directory record. Each case damages
// "bad.bin", the second of three entries; on both paths the extraction must
// fail naming it, and no file of that name may be left to pass for finished.
struct DataFault {
    const char* name;
    bool deflate;  // how bad.bin is packed
    std::function<void(std::string& bytes, std::uint64_t central, std::uint64_t local, std::uint64_t data)> damage;
    const char* primaryReason;   // what the reason must say on the libzip path
    const char* fallbackReason;  // and on our reader's path
};

void PrintTo(const DataFault& fault, std::ostream* out) { *out << fault.name; }

constexpr std::uint32_t kBadSize = 40000;

void SetUnpackedSize(std::string& bytes, std::uint64_t central, std::uint64_t local, std::uint32_t size) {
    testing::PutU32(bytes, central + 24, size);
    testing::PutU32(bytes, local + 22, size);
}

class DataFaultTest : public ZipExtractionTest, public ::testing::WithParamInterface<std::tuple<DataFault, bool>> {};

TEST_P(DataFaultTest, EntryFailsAndLeavesNoFile) {
    const auto& [fault, fallback] = GetParam();
    const std::string first = testing::NoiseBytes(5000, 1);
    fs::path archive = dir_ / "damaged.zip";
    ASSERT_TRUE(testing::MakeLibzipArchive(
        archive, {{"first.txt", first}, {"bad.bin", testing::NoiseBytes(kBadSize, 2), fault.deflate}, {"last.txt", "last"}}));
    std::string bytes = ReadFile(archive);
    const testing::ZipLayout layout = testing::ReadLayout(bytes);
    fault.damage(bytes, layout.centralHeaders[1], layout.localHeaders[1], layout.dataStarts[1]);
    if (fallback) {
        bytes = testing::NoiseBytes(4096, 11) + bytes;  // libzip refuses it, our reader does not
        question_->answers = {kDialogRetry, kDialogDismissed};
    }
    WriteFile(archive, bytes);
    const std::uint32_t declared = testing::GetU32(bytes, layout.centralHeaders[1] + 24 + (fallback ? 4096 : 0));

    ::testing::internal::CaptureStderr();
    const ExtractionOutcome outcome = ExtractZip(archive, dest_, progress_);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.end, ExtractionOutcome::End::kFailed) << log;
    EXPECT_EQ(outcome.entry, "bad.bin");
    EXPECT_NE(outcome.reason.find(fallback ? fault.fallbackReason : fault.primaryReason), std::string::npos)
        << outcome.reason;
    EXPECT_FALSE(fs::exists(dest_ / "bad.bin"));
    EXPECT_EQ(ReadFile(dest_ / "first.txt"), first);
    // Our reader reports each piece before it writes it: never past the declared size.
    EXPECT_LE(reported_, first.size() + declared);
    if (fallback) {
        EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine, kEntryLine}, archive));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFaultTest,
    ::testing::Combine(
        ::testing::Values(
            DataFault{"StoredBytesGarbled", false,
                      [](std::string& b, auto, auto, auto data) { b[data + 100] = static_cast<char>(~b[data + 100]); },
                      "CRC", "CRC-32"},
            DataFault{"CrcRecordWrong", true,
                      [](std::string& b, auto central, auto local, auto) {
                          testing::PutU32(b, central + 16, testing::GetU32(b, central + 16) ^ 1u);
                          testing::PutU32(b, local + 14, testing::GetU32(b, local + 14) ^ 1u);
                      },
                      "CRC", "CRC-32"},
            DataFault{"StoredDeclaredSmaller", false,
                      [](std::string& b, auto central, auto local, auto) {
                          SetUnpackedSize(b, central, local, kBadSize - 1000);
                      },
                      "more than its declared", "declared size"},
            DataFault{"DeflatedDeclaredSmaller", true,
                      [](std::string& b, auto central, auto local, auto) { SetUnpackedSize(b, central, local, 1000); },
                      "more than its declared", "declared size"},
            DataFault{"DeclaredLarger", true,
                      [](std::string& b, auto central, auto local, auto) {
                          SetUnpackedSize(b, central, local, kBadSize + 1000);
                      },
                      "", "declared size"},
            DataFault{"DeflatedDataCutShort", true,
                      [](std::string& b, auto central, auto local, auto) {
                          testing::PutU32(b, central + 20, 100);
                          testing::PutU32(b, local + 18, 100);
                      },
                      "", "read, decompression"}),
        ::testing::Bool()),
    [](const auto& naming) {
        return std::string(std::get<0>(naming.param).name) + (std::get<1>(naming.param) ? "Fallback" : "Primary");
    });

// A full disk, made deterministic: the child that extracts may not grow any
// file past 64 KiB, so the big entry's writes fail part-way as they would on
// a full disk. The child reports the outcome; the parent looks at the files.
class WriteFailureTest : public ZipExtractionTest, public ::testing::WithParamInterface<bool> {
protected:
    [[noreturn]] void ExtractOnAFullDiskAndExit(const fs::path& archive) {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the child
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const ExtractionOutcome outcome = ExtractZip(archive, dest_, progress_);
        std::fprintf(stderr, "outcome %d %s: %s\n", static_cast<int>(outcome.end), outcome.entry.c_str(),
                     outcome.reason.c_str());
        std::_Exit(outcome.end == ExtractionOutcome::End::kFailed && outcome.entry == "big.bin" ? 0 : 1);
    }
};

TEST_P(WriteFailureTest, FailedWriteFailsTheEntryAndLeavesNoFile) {
    const bool fallback = GetParam();
    const std::vector<LibzipEntry> entries = {
        {"small.txt", "small"}, {"big.bin", testing::NoiseBytes(300000, 5), false}, {"after.txt", "after"}};
    fs::path archive = dir_ / "big.zip";
    if (fallback) {
        archive = MakeFallbackOnlyArchive(entries);
        question_->answers = {kDialogRetry, kDialogDismissed};
    } else {
        ASSERT_TRUE(testing::MakeLibzipArchive(archive, entries));
    }

    EXPECT_EXIT(ExtractOnAFullDiskAndExit(archive), ::testing::ExitedWithCode(0), "outcome 2 big\\.bin");
    EXPECT_FALSE(fs::exists(dest_ / "big.bin"));
    EXPECT_EQ(ReadFile(dest_ / "small.txt"), "small");
}

INSTANTIATE_TEST_SUITE_P(Paths, WriteFailureTest, ::testing::Bool(),
                         [](const auto& naming) { return naming.param ? "Fallback" : "Primary"; });

}  // namespace
}  // namespace launcher
