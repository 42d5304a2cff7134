// The full pack check: what the sampled checksum cannot see (bytes changed
// between its windows) sends the pack to be fetched whole, the repaired pack
// is checked again and logged, and a release without pack digests makes the
// check refuse before anything changes.

#include <optional>

#include "WorkerFixture.h"
#include "core/protocol/SampledAdler32.h"
#include "core/status/UpdateStatus.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "platform/Processes.h"
#include "support/RandomBytes.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;

// Sampling reads 4096 bytes, skips 8192 and repeats, so windows begin at 0, 12288, 24576 and so
// on. SetUp puts the same two sizes into the settings, so Sampled and the worker agree on what
// stays unseen.
constexpr std::int32_t kFill = 4096;
constexpr std::int32_t kVoid = 8192;

std::uint32_t Sampled(const fs::path& file) {
    return SampledAdler32(file, 0, kFill, kVoid, 4096, [](std::uint32_t, bool&) {}).adler;
}

// Sets up two intact packs, a server that calls any pack current, and a log sink that fills
// logged_. As the server never reports damage, finding it is left to the worker's own checks.
// Publishing is left to the tests and has to happen before CheckedWorker loads the release.
class WholePackCheck : public WorkerFixture {
protected:
    void SetUp() override {
        WorkerFixture::SetUp();
        settings_.GamePacksNames = {"audio", "data"};
        settings_.PackAdlerFillSize = kFill;
        settings_.PackAdlerVoidSize = kVoid;
        fs::create_directories(dir_ / "packs/res");
        fs::create_directories(dir_ / "temp");
        for (const char* name : {"audio", "data"}) WriteFile(Pack(name), newest_[name]);
        ServeAnswers([](const std::string& query) { return query.rfind("Pack;", 0) == 0 ? "ACTUAL!" : "1"; });
        SetLogSink([this](std::string_view line) { logged_.emplace_back(line); });
    }
    void TearDown() override {
        SetLogSink(nullptr);
        WorkerFixture::TearDown();
    }

    void PublishWithPackDigests() {
        // The digests come from newest_, the same bytes SetUp installs, so an untouched pack
        // matches its entry.
        for (const char* name : {"audio", "data"}) release_.ListPack(name, newest_[name]);
        release_.Publish();
    }
    fs::path Pack(const std::string& name) const { return dir_ / "packs" / (name + ".so"); }

    // The integrity pass as UpdatePacks runs it before its first pass.
    std::unique_ptr<CUpdateThread> CheckedWorker(bool verify) {
        // The option is set before the worker is built. When verifying, missing digests are
        // refused first, and the whole check runs last, after the sampled checksums are
        // calculated; a pack it finds damaged must end up with no entry in checksums.
        options_.verifyAllPacks = verify;
        auto worker = MakeWorker();
        EXPECT_TRUE(worker->Release().LoadRelease()) << status_.Errors().Text();
        if (verify) worker->WholeCheck().RequirePackDigests();
        worker->PackCheck().LoadCorruptedList();
        worker->PackCheck().CalculateClientAdler32();
        if (verify) worker->WholeCheck().CheckPacksWhole();
        return worker;
    }

    // What the whole-pack torrent would bring into the temporary folder.
    void PutWholePackArchive(const std::string& name, const std::string& bytes) {
        // zip runs inside the work folder with a relative name, so temp/data.zip holds the bare
        // entry data.patched with no folder path. The assertion leaves just this helper when zip
        // fails; the test goes on.
        WriteFile(dir_ / "work" / (name + ".patched"), bytes);
        ASSERT_EQ(
            platform::RunProgram("/usr/bin/zip", {"-q", (dir_ / "temp" / (name + ".zip")).string(), name + ".patched"},
                                 dir_ / "work"),
            0);
    }

    std::map<std::string, std::string> newest_{{"audio", RandomBytes(30000, 1)}, {"data", RandomBytes(60000, 2)}};
    std::vector<std::string> logged_;
};

// Between the first two windows: [kFill, kFill + kVoid) is never sampled.
std::string ChangedBetweenWindows(std::string bytes) {
    // Offset 4196 lies in the first gap, 4096 to 12287, and XOR with a non-zero value is sure to
    // alter the byte while the length stays the same.
    bytes[kFill + 100] ^= 0x5A;
    return bytes;
}

TEST_F(WholePackCheck, ChangeBetweenWindowsIsRepairedOnlyWhenVerifying) {
    PublishWithPackDigests();
    WriteFile(Pack("data"), ChangedBetweenWindows(newest_["data"]));
    WriteFile(dir_ / "newest-data", newest_["data"]);
    // If the sample noticed the change, the normal run below would prove nothing, so the test
    // stops here.
    ASSERT_EQ(Sampled(Pack("data")), Sampled(dir_ / "newest-data")) << "the change must hide from the sample";

    auto normal = CheckedWorker(false);
    EXPECT_TRUE(normal->PackCheck().CheckPacksActuality()) << "a normal run sees nothing to do";
    EXPECT_TRUE(normal->Context().corrupted.empty());
    normal.reset();

    // Queries of the normal run may already be recorded, so just the growth from here on belongs
    // to the verifying run.
    const std::size_t queriesBefore = QueriesSeen().size();
    auto verifying = CheckedWorker(true);
    EXPECT_EQ(verifying->Context().corrupted, std::set<std::string>{"data"});
    // The server would answer "ACTUAL!" for data as well, so the damaged pack must not keep a
    // checksum or be asked about; it has to be fetched whole.
    EXPECT_EQ(verifying->Context().checksums.count("data"), 0u);
    EXPECT_FALSE(verifying->PackCheck().CheckPacksActuality());
    // The intact pack is still asked about; the one fetched whole is not.
    const std::vector<std::string> queries = QueriesSeen();
    ASSERT_EQ(queries.size(), queriesBefore + 1);
    EXPECT_EQ(queries.back().rfind("Pack;audio;", 0), 0u) << queries.back();

    // The archive must be in temp before ExtractUpdate runs. ReportRepairs comes last because it
    // judges the pack as it stands after the repair.
    PutWholePackArchive("data", newest_["data"]);
    verifying->PatchInstall().ExtractUpdate();
    verifying->PatchInstall().InstallUpdate();
    verifying->PatchInstall().FinalizeUpdate();
    verifying->WholeCheck().ReportRepairs();
    EXPECT_TRUE(ReadFile(Pack("data")) == newest_["data"]);
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0].rfind("repaired pack data: SHA-256 ", 0), 0u) << logged_[0];
    EXPECT_NE(logged_[0].find("now matches the signed release"), std::string::npos) << logged_[0];
}

TEST_F(WholePackCheck, EveryKindOfDifferenceIsFetchedWholeAndCheckedAgain) {
    PublishWithPackDigests();
    const std::string& data = newest_["data"];
    // An empty brought means no repair is expected. Each case sets either logged or error, and a
    // null error selects the success path.
    struct Case {
        const char* what;
        std::optional<std::string> installed;  // nullopt: no pack file
        std::string brought;                   // what the whole-pack archive holds
        const char* logged;                    // the log line's start, or
        const char* error;                     // the error report's detail
    } cases[] = {
        {"intact", data, "", "all packs intact", nullptr},
        {"missing", std::nullopt, data, "repaired pack data: missing; fetched whole", nullptr},
        {"cut short", data.substr(0, data.size() - 1), data,
         "repaired pack data: 59999 bytes where the signed release lists 60000", nullptr},
        {"one byte changed at the end", data.substr(0, data.size() - 1) + "!", data, "repaired pack data: SHA-256 ",
         nullptr},
        {"still wrong after the fetch", ChangedBetweenWindows(data), ChangedBetweenWindows(data), nullptr,
         "pack data still differs from the signed release after it was fetched whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture and folder, so log, errors, pack and archive are cleared
        // first. Removing the pack also sets up the missing case; fs::remove accepts a file that
        // is absent.
        logged_.clear();
        status_.Errors().Clear();
        fs::remove(Pack("data"));
        fs::remove(dir_ / "temp/data.zip");
        if (c.installed) WriteFile(Pack("data"), *c.installed);
        auto worker = CheckedWorker(true);
        const bool repairs = !c.brought.empty();
        EXPECT_EQ(worker->Context().corrupted, repairs ? std::set<std::string>{"data"} : std::set<std::string>{});
        if (repairs) {
            PutWholePackArchive("data", c.brought);
            // No InstallUpdate here: ExtractUpdate and FinalizeUpdate are enough to bring a whole
            // pack into place, as the content check below confirms.
            worker->PatchInstall().ExtractUpdate();
            worker->PatchInstall().FinalizeUpdate();
        }
        if (c.error) {
            // The failure arrives as a LauncherError and its detail is read from Errors. The
            // continue then skips the log checks, for which this case has a null logged.
            EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { worker->WholeCheck().ReportRepairs(); }),
                         LauncherError);
            EXPECT_NE(status_.Errors().Text().find(c.error), std::string::npos) << status_.Errors().Text();
            continue;
        }
        worker->WholeCheck().ReportRepairs();
        ASSERT_EQ(logged_.size(), 1u);
        EXPECT_EQ(logged_[0].rfind(c.logged, 0), 0u) << logged_[0];
        EXPECT_TRUE(ReadFile(Pack("data")) == data);
    }
}

// A release written before packs were listed: a normal run goes on as
// always; a verifying run refuses before it changes or asks anything.
TEST_F(WholePackCheck, ReleaseWithoutPackDigestsCannotBeVerified) {
    release_.Publish();
    WriteFile(Pack("data"), ChangedBetweenWindows(newest_["data"]));

    options_.verifyAllPacks = false;
    auto normal = MakeWorker();
    ASSERT_TRUE(normal->Release().LoadRelease()) << status_.Errors().Text();
    EXPECT_NO_THROW(normal->UpdatePacks()) << status_.Errors().Text();
    normal.reset();

    const std::size_t queriesBefore = QueriesSeen().size();
    options_.verifyAllPacks = true;
    auto verifying = MakeWorker();
    ASSERT_TRUE(verifying->Release().LoadRelease()) << status_.Errors().Text();
    EXPECT_THROW(ReportingStageErrors(status_.Errors(), [&] { verifying->UpdatePacks(); }), LauncherError);
    EXPECT_NE(status_.Errors().Text().find("cannot verify the packs"), std::string::npos) << status_.Errors().Text();
    // The message names audio, the first entry of GamePacksNames, though the damage is in data:
    // the refusal is about the missing digest, not about file contents.
    EXPECT_NE(status_.Errors().Text().find("lists no SHA-256 for pack audio; nothing was repaired"), std::string::npos)
        << status_.Errors().Text();
    // No new query, the damaged bytes still in place and an empty log together show that the
    // refusal came before any work.
    EXPECT_EQ(QueriesSeen().size(), queriesBefore);
    EXPECT_TRUE(ReadFile(Pack("data")) == ChangedBetweenWindows(newest_["data"]));
    EXPECT_TRUE(logged_.empty());
}

}  // namespace
}  // namespace launcher::testing
