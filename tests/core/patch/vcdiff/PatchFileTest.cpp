// PatchFile over real files: the main path, every way it can fail, and what
// it leaves on disk.

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "DeltaTestSupport.h"
#include "core/locale/Localizer.h"
#include "core/patch/vcdiff/PatchFile.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;

class PatchFileTest : public ::testing::Test {
protected:
    // Copies caseNN's source and delta into the temporary folder.
    void UseFixture(const std::string& name) {
        fs::copy_file(VcdiffFixture(name + ".source"), source_);
        fs::copy_file(VcdiffFixture(name + ".vcdiff"), delta_);
        // The fixtures may be read-only, and Windows deletes no read-only file.
        for (const fs::path& copy : {source_, delta_})
            fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
        expected_ = ReadFile(VcdiffFixture(name + ".target"));
    }

    void Patch(const ProgressCallback& progress = {}) { PatchFile(source_, delta_, target_, progress); }

    // Runs the patch expecting RaiseError with `code`.
    void ExpectErrorCode(int code, const ProgressCallback& progress = {}) {
        EXPECT_THROW(ReportingErrors(report_, [&] { Patch(progress); }), LauncherError);
        EXPECT_EQ(report_.Code(), code);
    }

    // The run this thread patches for, and its report.
    UpdateStatus status_;
    CancelScope cancelScope_{status_};
    ErrorReport report_;
    TempDir dir_;
    fs::path source_ = dir_ / "pack.so";
    fs::path delta_ = dir_ / "pack.0000ABCD.patch";
    fs::path target_ = dir_ / "pack.patched";
    std::string expected_;
};

TEST_F(PatchFileTest, RebuildsTheTargetAndReportsEveryPiece) {
    UseFixture("case05");  // 3 MiB over four windows
    const std::string sourceBefore = ReadFile(source_);
    std::uint64_t reported = 0;
    int calls = 0;
    Patch([&](std::uint32_t bytes, bool&) {
        reported += bytes;
        ++calls;
    });
    EXPECT_TRUE(ReadFile(target_) == expected_);
    EXPECT_EQ(reported, fs::file_size(delta_));
    EXPECT_GT(calls, 1);
    EXPECT_TRUE(ReadFile(source_) == sourceBefore);
}

TEST_F(PatchFileTest, EveryDecodableFixtureRebuildsThroughFiles) {
    // Sources of odd lengths, copies of every size, small windows and large.
    for (const char* name :
         {"case01", "case02", "case03", "case04", "case06", "case07", "case08", "case09", "case10", "case11", "case20",
          "case21", "case22", "case23", "case24", "case27", "case30", "case32", "case33"}) {
        SCOPED_TRACE(name);
        fs::remove(source_);
        fs::remove(delta_);
        UseFixture(name);
        Patch();
        EXPECT_TRUE(ReadFile(target_) == expected_);
    }
}

TEST_F(PatchFileTest, LeftoverTargetIsTruncatedAndRewritten) {
    UseFixture("case22");
    WriteFile(target_, std::string(expected_.size() * 2, 'x'));
    Patch();
    EXPECT_TRUE(ReadFile(target_) == expected_);
}

TEST_F(PatchFileTest, EmptyDeltaGivesEmptyTarget) {
    UseFixture("case17");
    WriteFile(target_, "left over");
    Patch();
    EXPECT_EQ(fs::file_size(target_), 0u);
}

TEST_F(PatchFileTest, TargetThatCannotBeCreatedIs1863) {
    UseFixture("case01");
    target_ = dir_ / "missing-folder" / "pack.patched";
    ExpectErrorCode(1863);
}

TEST_F(PatchFileTest, RefusedDeltasAre1959) {
    const struct {
        const char* fixture;
        std::size_t keepBytes;  // 0: the whole delta
    } cases[] = {
        {"case12", 0},       // corrupted: checksum mismatch
        {"case18", 0},       // segment past the end of the source
        {"case16", 0},       // cut inside a window
        {"case05", 60000},   // cut inside a window of a plain delta
        {"case05", 102901},  // one byte short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " keeping " + std::to_string(c.keepBytes));
        fs::remove(source_);
        fs::remove(delta_);
        UseFixture(c.fixture);
        if (c.keepBytes != 0) fs::resize_file(delta_, c.keepBytes);
        report_.Clear();
        ExpectErrorCode(1959);
        EXPECT_LT(fs::file_size(target_), expected_.size());
    }
}

TEST_F(PatchFileTest, SourceEndingBeforeACopiedStretchIs1924) {
    UseFixture("case05");
    // The first piece holds the first window's header, so the dictionary's
    // size is already known; cut the source before the window's copies run.
    bool truncated = false;
    ExpectErrorCode(1924, [&](std::uint32_t, bool&) {
        if (!truncated) fs::resize_file(source_, 1000);
        truncated = true;
    });
}

TEST_F(PatchFileTest, CancelFlagAndStopRequestEndThePatch) {
    UseFixture("case05");
    EXPECT_THROW(Patch([this](std::uint32_t, bool&) { status_.SetCancel(true); }), UpdateCanceled);
    status_.SetCancel(false);
    EXPECT_THROW(Patch([](std::uint32_t, bool& stop) { stop = true; }), UpdateCanceled);
    EXPECT_LT(fs::file_size(target_), expected_.size());
}

TEST_F(PatchFileTest, MissingSourceOrDeltaIsAFileAccessError) {
    UseFixture("case01");
    const fs::path missing = dir_ / "missing";
    for (bool sourceMissing : {true, false}) {
        report_.Clear();
        const fs::path& source = sourceMissing ? missing : source_;
        const fs::path& delta = sourceMissing ? delta_ : missing;
        EXPECT_THROW(ReportingErrors(report_, [&] { PatchFile(source, delta, target_, {}); }), LauncherError);
        EXPECT_EQ(report_.Text().rfind(getL("FILEACCESS_ERROR_MSG"), 0), 0u) << report_.Text();
    }
}

}  // namespace
}  // namespace launcher::testing
