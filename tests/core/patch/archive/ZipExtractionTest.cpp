#include <gtest/gtest.h>

#include <functional>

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

    ExtractZip(dir_ / "res.zip", dest_, progress_);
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
    ExtractZip(dir_ / "a.zip", dest_, progress_);
    const std::string errors = ::testing::internal::GetCapturedStderr();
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
    ExtractZip(archive, dest_, progress_);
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
    ExtractZip(archive, dest_, progress_, OnlyBelow("packs\\res/"));
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ListFiles(dest_), (std::vector<std::string>{"packs/res/a.txt", "packs/res/b.txt"}));
    EXPECT_NE(errors.find("game/client"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderFilterTest, ::testing::Bool(),
                         [](const auto& naming) { return naming.param ? "Fallback" : "Primary"; });

TEST_F(ZipExtractionTest, FallbackSkipsFilesWhoseSizeIsAlreadyRight) {
    const fs::path archive = MakeFallbackOnlyArchive({{"same.txt", "hello world"}, {"diff.txt", "new content"}});
    WriteFile(dest_ / "same.txt", "HELLO WORLD");
    WriteFile(dest_ / "diff.txt", "old");
    platform::SetReadOnly(dest_ / "diff.txt", true);
    question_->answers = {kDialogRetry};

    ExtractZip(archive, dest_, progress_);
    EXPECT_EQ(ReadFile(dest_ / "same.txt"), "HELLO WORLD");
    EXPECT_EQ(ReadFile(dest_ / "diff.txt"), "new content");
    EXPECT_FALSE(platform::IsReadOnly(dest_ / "diff.txt"));
    EXPECT_EQ(reported_, std::string("new content").size());
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine}, archive));
}

TEST_F(ZipExtractionTest, FallbackStopsQuietlyWhenTheCallbackAsks) {
    const fs::path archive = MakeFallbackOnlyArchive({{"first.bin", testing::NoiseBytes(50000, 2)}, {"second.txt", "2"}});
    question_->answers = {kDialogRetry};
    ExtractZip(archive, dest_, [](std::uint32_t, bool& stop) { stop = true; });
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
    ExtractZip(archive, dest_, progress_);
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine, kEntryLine}, archive));
    EXPECT_EQ(ReadFile(dest_ / "blocked" / "file.txt"), "inside");
    EXPECT_EQ(ReadFile(dest_ / "after.txt"), "after");
}

TEST_F(ZipExtractionTest, FallbackExitAtAFailedEntryCancelsTheUpdate) {
    const fs::path archive = MakeFallbackOnlyArchive({{"blocked/file.txt", "inside"}, {"after.txt", "after"}});
    question_->answers = {kDialogRetry, kDialogRetry, kDialogExit};
    ExtractZip(archive, dest_, progress_);
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine, kEntryLine, kEntryLine}, archive));
    EXPECT_TRUE(ListFiles(dest_).empty());
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_CANCELED);
    EXPECT_EQ(updateStatus().GetState().progress, -1);
}

TEST_F(ZipExtractionTest, UnreadableArchiveAsksForBothReaders) {
    const fs::path archive = dir_ / "garbage.zip";
    WriteFile(archive, testing::NoiseBytes(3000, 4));
    question_->answers = {kDialogRetry, kDialogRetry, kDialogDismissed};
    ExtractZip(archive, dest_, progress_);
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine, kReaderOpenLine, kReaderOpenLine}, archive));
    EXPECT_TRUE(ListFiles(dest_).empty());
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_IDLE);
}

TEST_F(ZipExtractionTest, ExitWhenLibzipCannotOpenCancelsWithoutTheFallback) {
    const fs::path archive = MakeFallbackOnlyArchive({{"file.txt", "data"}});
    question_->answers = {kDialogExit};
    ExtractZip(archive, dest_, progress_);
    EXPECT_EQ(question_->messages, Messages({kLibzipOpenLine}, archive));
    EXPECT_TRUE(ListFiles(dest_).empty());
    EXPECT_EQ(updateStatus().GetState().state, UPDATE_CANCELED);
}

}  // namespace
}  // namespace launcher
