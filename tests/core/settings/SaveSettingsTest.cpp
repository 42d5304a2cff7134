/*
 * Checks what save_settings leaves on disk and what a later load_settings makes of it. A test
 * calls Start first, changes the process-wide settings or the localizer, saves, and then reads the
 * user file back as text. The later tests make the save fail, by a size limit or a blocked folder,
 * and check that what stood there before is untouched.
 */
#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/locale/Localizer.h"
#include "platform/FileSystem.h"

namespace launcher {
namespace {

using testing::FullServerSettings;
using testing::ReadFile;
using testing::WriteFile;

class SaveSettingsTest : public testing::SettingsFixture {};

// Fixes the indentation and line ends that save_settings must produce, so the caller passes whole
// element lines, already escaped and indented by four blanks.
std::string Expected(const std::string& launcherSettings) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VarnelOnline>\n  <LauncherSettings>\n" + launcherSettings +
           "  </LauncherSettings>\n</VarnelOnline>\n";
}

TEST_F(SaveSettingsTest, WritesThePlayersChoicesAndReadsThemBack) {
    Start();
    load_settings(Serving(FullServerSettings()));
    UpdateSettings([](LauncherSettings& values) { values.currentUpdateUrl = "http://beta.test/?a&b"; });
    CLocalizer::instance().setCurrentLanguage("Russian");
    SetDownloadReport(true);
    save_settings();
    EXPECT_EQ(ReadFile(userFile()), Expected("    <CurrentUpdateUrl>http://beta.test/?a&amp;b</CurrentUpdateUrl>\n"
                                             "    <CurrentLanguage>Russian</CurrentLanguage>\n"
                                             "    <SaveDownloadReport>true</SaveDownloadReport>\n"));

    // Stands for a new run of the launcher: the settings in memory are dropped, so the URL checked
    // below has to come from the file.
    ResetSettingsForTesting();
    Start();
    // The saved server is kept only while the server's file lists it.
    std::string listing = FullServerSettings();
    const std::string beta = "<Url name=\"Beta\">http://beta.test/</Url>";
    listing.insert(listing.find(beta) + beta.size(), "<Url name=\"Gamma\">http://beta.test/?a&amp;b</Url>");
    load_settings(Serving(listing));
    EXPECT_EQ(SettingsSnapshot().currentUpdateUrl, "http://beta.test/?a&b");
    EXPECT_EQ(CLocalizer::instance().getCurrentLanguage(), "Russian");
    EXPECT_TRUE(DownloadReportEnabled());
    EXPECT_EQ(SettingsSnapshot().newsUrl, "http://news.test/default");  // no news item for "Gamma"
}

TEST_F(SaveSettingsTest, NoCurrentLanguageWritesNoElementAndTheDefaultFollows) {
    Start();
    save_settings();  // before any load: the built-in values, and the pack folder is made
    EXPECT_EQ(ReadFile(userFile()), Expected(std::string("    <CurrentUpdateUrl>") + testing::kTestServerUrl +
                                             "</CurrentUpdateUrl>\n"
                                             "    <SaveDownloadReport>false</SaveDownloadReport>\n"));
    load_settings(Serving(FullServerSettings()));
    EXPECT_EQ(CLocalizer::instance().getCurrentLanguage(), "English");
}

// The write runs out of room after a few bytes, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // SIGXFSZ ends the process by default; once ignored, the write fails with EFBIG instead,
        // which is the failure wanted here.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers just the soft limit: with the hard one kept, the destructor may raise it again
        // without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler, so no write can meet the low limit with the
        // default action in force.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(SaveSettingsTest, FailedWriteLeavesTheOldFileWhole) {
    // Stands on one line, unlike the layout in Expected, so a rewritten file would show up in the
    // comparison.
    const std::string old = testing::UserSettings("<CurrentLanguage>English</CurrentLanguage>");
    WriteFile(userFile(), old);
    Start();
    SetDownloadReport(true);
    // Root may write anywhere; the size limit makes the write fail for it too.
    std::filesystem::permissions(userFile().parent_path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    {
        // 16 bytes end inside the XML declaration, which has 38, so the write can't finish. The
        // limit holds for the whole process; leaving the block lifts it before the checks run.
        FileSizeLimit limit(16);
        save_settings();
    }
    EXPECT_EQ(ReadFile(userFile()), old);
    for (const auto& entry : std::filesystem::directory_iterator(userFile().parent_path())) {
        EXPECT_EQ(entry.path().filename(), "SettingsUser.xml");  // no temporary left behind
    }
}

TEST_F(SaveSettingsTest, PackFolderThatCannotBeMadeIsNoError) {
    WriteFile(folder / "packs", "a file where the folder should be");
    Start();
    save_settings();
    EXPECT_EQ(ReadFile(folder / "packs"), "a file where the folder should be");
}

}  // namespace
}  // namespace launcher
