#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettingsManager.h"
#include "core/trace/Log.h"
#include "core/xml/XmlLimits.h"
#include "platform/FileSystem.h"
#include "platform/UserLocale.h"

namespace launcher {
namespace {

using testing::FullServerSettings;
using testing::kTestServerUrl;
using testing::ReadFile;
using testing::ServerSettings;
using testing::UserSettings;
using testing::WriteFile;

class LoadSettingsTest : public testing::SettingsFixture {};

// The lines the core logs while it lives.
class CapturedLog {
public:
    CapturedLog() {
        // The line is copied into a string because the view need not stay valid after the call.
        SetLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    // The sink points at this object, so it has to go before the object does. Only one capture can
    // be active at a time, since each one replaces the sink.
    ~CapturedLog() { SetLogSink({}); }

    std::vector<std::string> lines;
};

// Expects the state of a launcher that read no settings file. The two addresses are checked
// against the test server, the other values against a default-constructed object, and the language
// must be empty because nothing has chosen one.
void ExpectBuiltInDefaults(const LauncherSettings& values) {
    const LauncherSettings builtIn;
    EXPECT_EQ(values.currentUpdateUrl, kTestServerUrl);
    EXPECT_EQ(values.newsUrl, std::string(kTestServerUrl) + "news.html?lang=ru#news_title");
    EXPECT_EQ(values.InfoUrl, builtIn.InfoUrl);
    EXPECT_EQ(values.TempFolder, builtIn.TempFolder);
    EXPECT_EQ(values.PackAdlerVoidSize, builtIn.PackAdlerVoidSize);
    EXPECT_EQ(values.GameFilename, builtIn.GameFilename);
    EXPECT_TRUE(values.GamePacksNames.empty());
    EXPECT_FALSE(values.SaveDownloadReport);
    EXPECT_EQ(CLocalizer::instance().getCurrentLanguage(), "");
}

TEST_F(LoadSettingsTest, FirstStartWithoutNetworkRunsOnBuiltInDefaults) {
    // An empty downloader and one that fails halfway must end alike: no Settings.xml, no partial
    // file beside it, and the flag for missing server settings raised.
    const SettingsDownloader noNetwork[] = {
        {},
        [](const std::string&, const std::filesystem::path& path) {
            WriteFile(path, "<VarnelOnl");  // part of an answer, then the line drops
            throw std::runtime_error("connection reset");
        },
    };
    for (const SettingsDownloader& downloader : noNetwork) {
        Start();
        WriteFile(userFile(), UserSettings("<CurrentUpdateUrl>http://mine/</CurrentUpdateUrl>"));
        load_settings(downloader);
        EXPECT_FALSE(platform::Exists(settingsFile()));
        EXPECT_FALSE(platform::Exists(folder / "Settings.xml.new"));
        ExpectBuiltInDefaults(SettingsSnapshot());  // the player's file was not read either
        EXPECT_TRUE(SettingsSnapshot().serverSettingsMissing);
    }
}

// A server that cannot be reached, or a file its release does not vouch for,
// must not leave the launcher on built-in values that list no pack.
TEST_F(LoadSettingsTest, AFailedDownloadKeepsTheLastVerifiedCopy) {
    const std::string verified = ServerSettings("<InfoUrl>verified.php?</InfoUrl>");
    // The second downloader writes a complete, well-formed file before it throws. The exception
    // alone must decide, so "forged.php?" may appear neither in the file nor in the values.
    const SettingsDownloader failures[] = {
        [](const std::string&, const std::filesystem::path&) { throw std::runtime_error("offline"); },
        [](const std::string&, const std::filesystem::path& path) {
            WriteFile(path, ServerSettings("<InfoUrl>forged.php?</InfoUrl>"));
            throw std::runtime_error("differs from the signed release");
        },
    };
    for (const SettingsDownloader& downloader : failures) {
        CapturedLog log;
        WriteFile(settingsFile(), verified);
        Start("ru");
        load_settings(downloader);
        // The old copy is intact to the byte, so a download must not touch it before it has
        // succeeded.
        EXPECT_EQ(ReadFile(settingsFile()), verified);
        EXPECT_FALSE(platform::Exists(folder / "Settings.xml.new"));
        EXPECT_EQ(SettingsSnapshot().InfoUrl, "verified.php?");
        // Running on an earlier copy does not count as missing server settings; the flag is for
        // the case where there is no file at all.
        EXPECT_FALSE(SettingsSnapshot().serverSettingsMissing);
        EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                            "Settings.xml: the last copy verified from the server is used"),
                  log.lines.end());
    }
}

TEST_F(LoadSettingsTest, DownloadsTheFileForThePlayersLanguage) {
    struct Case {
        std::string lang;
        std::string lcAll;
        std::string commandLine;
        std::string folder;
    };
    // A language on the command line beats the locale, and LC_ALL beats LANG: with "ru_RU.UTF-8"
    // overridden by "de_DE.UTF-8" the folder is "en". The language part is compared whole, so
    // "rue_UA" does not count as "ru".
    const Case cases[] = {
        {"C", "", "", "en"},
        {"ru_RU.UTF-8", "", "", "ru"},
        {"ru", "", "", "ru"},
        {"ru_RU.UTF-8", "", "en", "en"},
        {"en_US.UTF-8", "", "ru", "ru"},
        {"ru_RU.UTF-8", "de_DE.UTF-8", "", "en"},
        {"rue_UA", "", "", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang + " " + c.lcAll + " -s " + c.commandLine);
        // The list of requests grows over all loads of a test and is emptied here, so that the
        // comparison below also proves that this case made exactly one request.
        requestedUrls.clear();
        SetLocale(c.lang, c.lcAll);
        Start(c.commandLine);
        load_settings(Serving(FullServerSettings()));
        EXPECT_EQ(requestedUrls, std::vector<std::string>{std::string(kTestServerUrl) + c.folder + "/settings.xml"});
        EXPECT_EQ(ReadFile(settingsFile()), FullServerSettings());
        EXPECT_FALSE(platform::Exists(folder / "Settings.xml.new"));
    }
}

TEST_F(LoadSettingsTest, ReadOnlySettingsFileIsUsedUnlessALanguageIsForced) {
    const std::string local = ServerSettings("<InfoUrl>local.php?</InfoUrl>");
    const std::string served = ServerSettings("<InfoUrl>served.php?</InfoUrl>");
    struct Case {
        bool readOnly;
        std::string commandLine;
        bool downloads;
    };
    // A read-only file holds off the download only while no language is forced. With "en" on the
    // command line the same file is downloaded over and its content replaced.
    for (const Case& c : {Case{true, "", false}, Case{true, "en", true}, Case{false, "", true}}) {
        SCOPED_TRACE(std::string(c.readOnly ? "read-only" : "writable") + " -s " + c.commandLine);
        requestedUrls.clear();
        // The first row leaves a read-only file behind, which has to go before the next row can
        // write its own.
        platform::ClearReadOnlyAndDelete(settingsFile());
        WriteFile(settingsFile(), local);
        platform::SetReadOnly(settingsFile(), c.readOnly);
        Start(c.commandLine);
        load_settings(Serving(served));
        EXPECT_EQ(requestedUrls.size(), c.downloads ? 1u : 0u);
        EXPECT_EQ(ReadFile(settingsFile()), c.downloads ? served : local);
        EXPECT_EQ(SettingsSnapshot().InfoUrl, c.downloads ? "served.php?" : "local.php?");
    }
}

TEST_F(LoadSettingsTest, ReadOnlySettingsFileSurvivesAFailedForcedDownload) {
    WriteFile(settingsFile(), ServerSettings("<InfoUrl>local.php?</InfoUrl>"));
    platform::SetReadOnly(settingsFile(), true);
    Start("ru");
    // The read-only file is still read after the failed download, so a forced language costs the
    // player nothing when the server is out of reach.
    load_settings([](const std::string&, const std::filesystem::path&) { throw std::runtime_error("offline"); });
    EXPECT_EQ(SettingsSnapshot().InfoUrl, "local.php?");
    EXPECT_FALSE(platform::Exists(folder / "Settings.xml.new"));
}

TEST_F(LoadSettingsTest, CopiesEveryKeyOfTheServersFile) {
    Start();
    load_settings(Serving(FullServerSettings()));
    const LauncherSettings values = SettingsSnapshot();
    // With no choice by the player, the first server listed in the file becomes the current one.
    EXPECT_EQ(values.currentUpdateUrl, "http://alpha.test/");
    EXPECT_EQ(values.InfoUrl, "info2.php?");
    EXPECT_EQ(values.ProtoUrl, "proto2.php?");
    EXPECT_EQ(values.PatchStoreUrl, "patches/");
    EXPECT_EQ(values.PackFolder, "packs\\");
    EXPECT_EQ(values.GameFolder, "client\\");
    EXPECT_EQ(values.TempFolder, "work\\");  // first word of a text over several lines
    EXPECT_EQ(values.TrackerUrl, "announce");
    // Joining the values checks six keys at once, and a mix-up between two of them changes the
    // result.
    EXPECT_EQ(values.ZipExt + values.SoExt + values.PatchExt + values.BackupExt + values.PatchedExt + values.TorrentExt,
              ".zz.pak.vcd.bak.new.tor");
    // The pack sizes are read as hexadecimal: 15728640 is F00000.
    EXPECT_EQ(values.PackAdlerVoidSize, 15728640);
    EXPECT_EQ(values.PackAdlerFillSize, 0x200);
    EXPECT_EQ(values.UpdateCommand + values.UpdaterFilename + values.LauncherFilename + values.GameFilename +
                  values.ResumeDataFilename + values.CorruptedFilename,
              "-updUp.exeL.exeG.exer.databad");
    EXPECT_EQ(values.GamePacksNames, (std::vector<std::string>{"main", "resources"}));
    EXPECT_EQ(values.ResourcesPack, "resources");
    EXPECT_EQ(values.UpdateAnswerActual + values.UpdateAnswerUpdate + values.UpdateAnswerUnsupported +
                  values.UpdateAnswerCorrupted + values.UpdateAnswerError,
              "OK!UPD!NO!BAD!ERR!");
    EXPECT_EQ(values.SeedServer, "http://seed.placeholder/");
    EXPECT_EQ(CLocalizer::instance().getCurrentLanguage(), "English");  // no player's file: the default
    EXPECT_EQ(getL("Exit"), "Quit");
    EXPECT_EQ(values.newsUrl, "http://alpha.test/news-en");
    EXPECT_EQ(values.settingTexts.at("UploadSpeed"), "1000");
    // Nothing was recorded, so each key the load asks for and records when absent was found in the
    // full file.
    EXPECT_TRUE(MissingSettingKeys().empty());
}

TEST_F(LoadSettingsTest, KeysMissingFromTheServersFileKeepTheirBuiltInValuesAndAreRecorded) {
    Start();
    // One key has a value, one is present but empty, and the rest are absent. The empty one must
    // behave like the absent ones: built-in value kept and key recorded.
    load_settings(Serving(ServerSettings("<InfoUrl>info2.php?</InfoUrl><GameFolder></GameFolder>")));
    const LauncherSettings values = SettingsSnapshot();
    const LauncherSettings builtIn;
    EXPECT_EQ(values.InfoUrl, "info2.php?");
    EXPECT_EQ(values.TempFolder, builtIn.TempFolder);
    EXPECT_EQ(values.GameFolder, builtIn.GameFolder);  // an empty element holds no value
    EXPECT_EQ(values.TorrentExt, builtIn.TorrentExt);
    EXPECT_EQ(values.PackAdlerVoidSize, builtIn.PackAdlerVoidSize);
    EXPECT_EQ(values.PackAdlerFillSize, builtIn.PackAdlerFillSize);
    EXPECT_EQ(values.UpdateCommand, "-update");
    EXPECT_EQ(values.UpdaterFilename, builtIn.UpdaterFilename);
    EXPECT_EQ(values.ResourcesPack, builtIn.ResourcesPack);
    EXPECT_EQ(values.UpdateAnswerActual, builtIn.UpdateAnswerActual);
    // The pack names and the seed server stay empty when the file gives none.
    EXPECT_TRUE(values.GamePacksNames.empty());
    EXPECT_EQ(values.SeedServer, "");
    EXPECT_EQ(values.currentUpdateUrl, kTestServerUrl);  // no "UpdateUrls"
    const std::vector<std::string> missing = MissingSettingKeys();
    for (const char* key : {"UpdateUrls", "TempFolder", "GameFolder", "PackAdlerVoidSize", "UpdateCommand",
                            "GamePacksNames", "UpdateAnswerActual"}) {
        EXPECT_NE(std::find(missing.begin(), missing.end(), key), missing.end()) << key;
    }
    // The player's file is read without recording.
    EXPECT_EQ(std::find(missing.begin(), missing.end(), "CurrentUpdateUrl"), missing.end());
}

TEST_F(LoadSettingsTest, PlayersFileSetsServerLanguageAndReport) {
    struct Case {
        std::string user;
        std::string updateUrl;
        std::string language;
        bool report;
    };
    // The report switch wants exactly "true": "True" leaves it off, while " true\n" turns it on
    // because the surrounding white space is dropped. An empty server address counts as no choice
    // and gives the first listed server.
    const Case cases[] = {
        {"<CurrentUpdateUrl></CurrentUpdateUrl><SaveDownloadReport>True</SaveDownloadReport>", "http://alpha.test/",
         "English", false},
        {"<CurrentUpdateUrl>http://beta.test/</CurrentUpdateUrl><CurrentLanguage>Russian</CurrentLanguage>"
         "<SaveDownloadReport>true</SaveDownloadReport>",
         "http://beta.test/", "Russian", true},
        {"<CurrentLanguage>Klingon</CurrentLanguage><SaveDownloadReport> true\n</SaveDownloadReport>",
         "http://alpha.test/", "Klingon", true},
        // A server the studio no longer lists gives way to the first listed one.
        {"<CurrentUpdateUrl>http://retired.test/</CurrentUpdateUrl>", "http://alpha.test/", "English", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // A language outlives a load that names none, so without this reset the last row would
        // still see "Klingon" from the row before it.
        ResetSettingsForTesting();
        WriteFile(userFile(), UserSettings(c.user));
        Start();
        load_settings(Serving(FullServerSettings()));
        EXPECT_EQ(SettingsSnapshot().currentUpdateUrl, c.updateUrl);
        EXPECT_EQ(CLocalizer::instance().getCurrentLanguage(), c.language);
        EXPECT_EQ(SettingsSnapshot().SaveDownloadReport, c.report);
        // The separate query has to agree with the snapshot after every load.
        EXPECT_EQ(DownloadReportEnabled(), c.report);
    }
}

TEST_F(LoadSettingsTest, PlayersFileFollowsAPackFolderWithEitherSeparator) {
    WriteFile(folder / "data" / "user" / "SettingsUser.xml",
              UserSettings("<CurrentUpdateUrl>http://beta.test/</CurrentUpdateUrl>"));
    Start();
    // The player's file is looked for in the pack folder the server names, so the server's file
    // has to be read first. This one lists no servers, so the player's address has nothing to be
    // checked against and stands.
    load_settings(Serving(ServerSettings("<PackFolder>data\\user/</PackFolder>")));
    EXPECT_EQ(SettingsSnapshot().currentUpdateUrl, "http://beta.test/");
}

TEST_F(LoadSettingsTest, NewsPageFollowsServerNameAndLanguage) {
    struct Case {
        std::string user;
        std::string newsUrl;
    };
    // An item has to match both the current server's name and the language. Beta with Russian
    // finds its own page; Beta with English has no such item and gets the default address.
    const Case cases[] = {
        {"<CurrentLanguage>English</CurrentLanguage>", "http://alpha.test/news-en"},
        {"<CurrentLanguage>Russian</CurrentLanguage>", "http://alpha.test/news-ru"},
        // No "url_lang": the item without one is not taken by name alone.
        {"<CurrentLanguage>Deutsch</CurrentLanguage>", "http://news.test/default"},
        {"<CurrentUpdateUrl>http://beta.test/</CurrentUpdateUrl><CurrentLanguage>English</CurrentLanguage>",
         "http://news.test/default"},
        {"<CurrentUpdateUrl>http://beta.test/</CurrentUpdateUrl><CurrentLanguage>Russian</CurrentLanguage>",
         "http://beta.test/news-ru"},
        // A server "UpdateUrls" does not list gives way to the first listed one, news and all.
        {"<CurrentUpdateUrl>http://unnamed/</CurrentUpdateUrl><CurrentLanguage>Russian</CurrentLanguage>",
         "http://alpha.test/news-ru"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        ResetSettingsForTesting();
        WriteFile(userFile(), UserSettings(c.user));
        Start();
        load_settings(Serving(FullServerSettings()));
        EXPECT_EQ(SettingsSnapshot().newsUrl, c.newsUrl);
        // Asking again after the load must give the address the load stored.
        EXPECT_EQ(selectNewsUrl(), c.newsUrl);
    }
    EXPECT_EQ(getServerName("http://beta.test/"), "Beta");
    // The address has to match the listed one exactly; without the final slash no name is found.
    EXPECT_EQ(getServerName("http://beta.test"), "");
}

// The values the window and the news view read: the lists with their
// attributes, the news switches ("1" only) and the player's language, taken
// with both files merged.
TEST_F(LoadSettingsTest, TheWindowsValuesComeFromBothFiles) {
    struct Case {
        std::string server;  // children of "LauncherSettings" besides the full file's
        std::string user;
        bool live;
        bool javaScript;
        std::string language;
    };
    // The player's file is applied over the server's, so its "0" switches off a NewsLive the
    // server set to "1". Spaces around the "1" do not matter, the word "true" does not switch
    // anything on, and of "Deutsch extra" only the first word is the language.
    const Case cases[] = {
        {"", "", false, false, ""},
        {"<NewsLive>1</NewsLive><NewsJavaScript>1</NewsJavaScript>", "<CurrentLanguage>Russian</CurrentLanguage>", true,
         true, "Russian"},
        {"<NewsLive>true</NewsLive><NewsJavaScript> 1 </NewsJavaScript>", "", false, true, ""},
        {"<NewsLive>1</NewsLive>", "<NewsLive>0</NewsLive><CurrentLanguage>Deutsch extra</CurrentLanguage>", false,
         false, "Deutsch"},
    };
    const std::string full = FullServerSettings();
    // The new elements go in just before the closing tag. The position holds for every row because
    // each inserts into a fresh copy of the full text.
    const std::size_t end = full.find("  </LauncherSettings>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server + " / " + c.user);
        ResetSettingsForTesting();
        WriteFile(userFile(), UserSettings(c.user));
        Start();
        load_settings(Serving(std::string(full).insert(end, c.server)));
        const LauncherSettings values = SettingsSnapshot();
        // The seed server is listed like the others, and the order of the file is kept.
        EXPECT_EQ(values.updateUrls, (SettingList{{"http://alpha.test/", {{"name", "Alpha"}}},
                                                  {"http://beta.test/", {{"name", "Beta"}}},
                                                  {"http://seed.placeholder/", {{"name", "SeedServer"}}}}));
        ASSERT_EQ(values.newsUrls.size(), 5u);
        EXPECT_EQ(values.newsUrls[3],
                  (SettingItem{"http://alpha.test/news-ru", {{"name", "Alpha"}, {"url_lang", "ru"}}}));
        EXPECT_EQ(values.NewsLive, c.live);
        EXPECT_EQ(values.NewsJavaScript, c.javaScript);
        // This holds the player's own choice and is empty without one, even where the localizer
        // has settled on English.
        EXPECT_EQ(values.currentLanguage, c.language);
    }
}

// The dialog's pick stands until a settings file names another language.
TEST_F(LoadSettingsTest, ThePlayersPickOfALanguageOutlivesALoadWithoutOne) {
    Start();
    load_settings(Serving(FullServerSettings()));
    SetPlayerLanguage("Russian");
    EXPECT_EQ(SettingsSnapshot().currentLanguage, "Russian");
    // This test has written no player's file yet, so neither file names the player's language. The
    // pick has to be carried over from the state before the load.
    load_settings(Serving(FullServerSettings()));
    EXPECT_EQ(SettingsSnapshot().currentLanguage, "Russian");
    EXPECT_EQ(CLocalizer::instance().getCurrentLanguage(), "Russian");
    WriteFile(userFile(), UserSettings("<CurrentLanguage>Deutsch</CurrentLanguage>"));
    // Now the player's file names a language, and it takes the place of the earlier pick.
    load_settings(Serving(FullServerSettings()));
    EXPECT_EQ(SettingsSnapshot().currentLanguage, "Deutsch");
}

// Check update loads the files again: every list holds each item once, and a
// key the server's file no longer has goes.
TEST_F(LoadSettingsTest, ALaterLoadReadsBothFilesAfresh) {
    Start();
    // A server of the player's own extends the server's list, so the comparison below covers items
    // from both files.
    WriteFile(userFile(), UserSettings("<UpdateUrls><Url name=\"Mine\">http://mine.test/</Url></UpdateUrls>"));
    load_settings(Serving(FullServerSettings()));
    const LauncherSettings first = SettingsSnapshot();
    ASSERT_EQ(first.settingTexts.count("UploadSpeed"), 1u);
    load_settings(Serving(FullServerSettings()));
    const LauncherSettings second = SettingsSnapshot();
    // Loading into a store that already holds the lists would append to them and double each
    // count. Equal results show that the second load started from an empty store.
    EXPECT_EQ(second.GamePacksNames, first.GamePacksNames);
    EXPECT_EQ(second.updateUrls.size(), first.updateUrls.size());
    EXPECT_EQ(second.newsUrls.size(), first.newsUrls.size());
    load_settings(Serving(ServerSettings("<InfoUrl>info2.php?</InfoUrl>")));
    // UploadSpeed was in the full file but is not in this short one, and no text from the earlier
    // load may remain.
    EXPECT_EQ(SettingsSnapshot().settingTexts.count("UploadSpeed"), 0u);
}

TEST_F(LoadSettingsTest, WithoutNewsItemsTheBuiltInNewsPageStays) {
    Start();
    load_settings(Serving(ServerSettings("<UpdateUrls><Url name=\"A\">http://a/</Url></UpdateUrls>")));
    EXPECT_EQ(SettingsSnapshot().newsUrl, std::string(kTestServerUrl) + "news.html?lang=ru#news_title");
}

TEST_F(LoadSettingsTest, MalformedServerFileIsKeptButBuiltInDefaultsRule) {
    const std::string answers[] = {
        "<html><body>502 Bad Gateway</body></html",
        FullServerSettings().substr(0, FullServerSettings().size() / 2),
    };
    // The first answer is no settings file at all, the second a real one cut in half. The player's
    // file asks for Russian in both rows, so an empty language afterwards shows that it was not
    // applied either.
    for (const std::string& answer : answers) {
        ResetSettingsForTesting();
        WriteFile(userFile(), UserSettings("<CurrentLanguage>Russian</CurrentLanguage>"));
        Start();
        load_settings(Serving(answer));
        // The download itself succeeded, so its bytes stay on disk even though they cannot be
        // parsed. That differs from a downloader that throws, whose output is dropped.
        EXPECT_EQ(ReadFile(settingsFile()), answer);
        ExpectBuiltInDefaults(SettingsSnapshot());
        // Without a loaded language a text is looked up in vain and the key itself is shown.
        EXPECT_EQ(getL("Exit"), "Exit");
    }
}

TEST_F(LoadSettingsTest, BytesThatAreNotUtf8DoNoHarm) {
    WriteFile(userFile(), UserSettings("<CurrentLanguage>\xFF\xFE</CurrentLanguage>"));
    Start();
    // Such bytes appear in a folder, an attribute name's value, addresses and a translated text.
    // None of them may stop the load, and the values checked below must come through unchanged.
    load_settings(Serving(
        ServerSettings("<PackFolder>packs/</PackFolder><GameFolder>g\xE9\\</GameFolder><UpdateUrls><Url name=\"\xC0\">"
                       "http://\xC0/</Url></UpdateUrls>",
                       "<NewsUrl><Url>http://news/\xFF</Url></NewsUrl>"
                       "<LauncherLanguage name=\"English\">"
                       "<S key=\"Exit\" value=\"Q\xFFuit\"/></LauncherLanguage>")));
    const LauncherSettings values = SettingsSnapshot();
    EXPECT_EQ(values.GameFolder, "g\xE9\\");
    EXPECT_EQ(values.currentUpdateUrl, "http://\xC0/");
    EXPECT_EQ(values.newsUrl, "http://news/\xFF");
    EXPECT_EQ(CLocalizer::instance().getCurrentLanguage(), "\xFF\xFE");
}

}  // namespace
}  // namespace launcher

namespace launcher {
namespace {

TEST_F(LoadSettingsTest, PathsThatLeaveTheInstallationFallBackToBuiltIns) {
    Start();
    // The values leave the folder in different ways: by climbing with either separator, by a path
    // from the root and by a drive letter. Even an extension can do it, as "/../x" climbs once it
    // is joined to a file name.
    load_settings(Serving(testing::ServerSettings(
        "<TempFolder>..\\..\\etc\\</TempFolder><PackFolder>/var/lib/</PackFolder><GameFolder>game\\</GameFolder>"
        "<UpdaterFilename>../../.bashrc</UpdaterFilename><CorruptedFilename>C:\\boot.ini</CorruptedFilename>"
        "<SoExt>/../x</SoExt><ZipExt>.zip</ZipExt>")));
    const LauncherSettings values = SettingsSnapshot();
    const LauncherSettings builtIn;
    // Each key falls back by itself; one bad value does not cost the file its good ones.
    EXPECT_EQ(values.TempFolder, builtIn.TempFolder);
    EXPECT_EQ(values.PackFolder, builtIn.PackFolder);
    EXPECT_EQ(values.UpdaterFilename, builtIn.UpdaterFilename);
    EXPECT_EQ(values.CorruptedFilename, builtIn.CorruptedFilename);
    EXPECT_EQ(values.SoExt, builtIn.SoExt);
    EXPECT_EQ(values.GameFolder, "game\\");  // contained values stay as the server sent them
    EXPECT_EQ(values.ZipExt, ".zip");
}

// A temporary folder on the client's folder and no torrent extension would
// have the torrent stage write a server body over the client.
TEST_F(LoadSettingsTest, ATemporaryFolderOverTheClientsFallsBackAndMissingExtensionsStayBuiltIn) {
    Start();
    // The capture begins after Start, so only lines logged by the load itself are compared.
    CapturedLog log;
    // The file gives no GameFolder, so the overlap is found against the built-in one, and the
    // forward slash in "game/" does not hide it.
    load_settings(Serving(testing::ServerSettings(
        "<TempFolder>game/</TempFolder><GamePacksNames><PackName>Varnel.exe</PackName></GamePacksNames>")));
    const LauncherSettings values = SettingsSnapshot();
    EXPECT_EQ(values.TempFolder, "temp\\");
    EXPECT_EQ(values.TorrentExt, ".torrent");
    EXPECT_EQ(values.GamePacksNames, std::vector<std::string>{"Varnel.exe"});  // now "temp\\Varnel.exe.torrent"
    // Comparing the whole list also shows that keys merely absent from the file are not logged
    // here.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Settings.xml: TempFolder \"game/\" overlaps GameFolder; the "
                                                  "built-in value is used"});
}

TEST_F(LoadSettingsTest, TheUpdaterFileCannotBeTheLauncherItself) {
    // The name of the running program is the test's own here, so it is asked for at run time.
    // "Launcher.exe" is refused as well, although it is not the program running.
    const std::string runningProgram = platform::ExecutablePath().filename().string();
    for (const std::string& updater : {runningProgram, std::string("Launcher.exe")}) {
        SCOPED_TRACE(updater);
        ResetSettingsForTesting();
        Start();
        CapturedLog log;
        load_settings(Serving(testing::ServerSettings("<UpdaterFilename>" + updater + "</UpdaterFilename>")));
        EXPECT_EQ(SettingsSnapshot().UpdaterFilename, "Update.exe");
        ASSERT_EQ(log.lines.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this checks the
        // beginning of the line and leaves the reason after it open.
        EXPECT_EQ(log.lines[0].rfind("Settings.xml: UpdaterFilename \"" + updater + "\" ", 0), 0u) << log.lines[0];
    }
}

TEST_F(LoadSettingsTest, WithoutAnUpdateCommandAPlainStartStaysAPlainStart) {
    Start();
    load_settings(Serving(testing::ServerSettings("<InfoUrl>info.php?</InfoUrl>")));
    // The file holds no such key, and the command must come out as the built-in text, not as an
    // empty one.
    EXPECT_EQ(SettingsSnapshot().UpdateCommand, "-update");
}

// `depth` more levels of elements just inside the root of a settings file.
std::string WithNesting(std::string text, int depth) {
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "<a>";
    for (int i = 0; i < depth; ++i) nested += "</a>";
    return text.insert(text.rfind("</VarnelOnline>"), nested);
}

// The InfoUrl serves as a marker: "deep.php?" in the snapshot means that the file was parsed, the
// built-in value that it was refused.
std::string NestedSettings(int depth) {
    return WithNesting(testing::ServerSettings("<InfoUrl>deep.php?</InfoUrl>"), depth);
}

// The reader recurses once per level: a deep enough file from the network
// would overflow the stack. Such files are refused before parsing, like an
// unreadable one, and kept as they came.
TEST_F(LoadSettingsTest, SettingsFilesOverTheLimitsAreRefusedUnparsed) {
    struct Case {
        std::string name;
        std::string text;
        std::string line;
    };
    // The filling alone is as long as the limit, so the markup around it takes the file over.
    const std::string large =
        testing::ServerSettings("<InfoUrl>big.php?</InfoUrl><!--" + std::string(kMaxXmlFileBytes, '-') + "-->");
    // The expected lines name the limits in numbers: 64 levels, and 4194304 bytes, which is 4
    // times 1024 times 1024. They have to change together with the constants.
    const Case cases[] = {
        {"300000 levels", NestedSettings(300000), "Settings.xml is not read: elements nested more than 64 deep"},
        {"over 4 MiB", large,
         "Settings.xml is not read: " + std::to_string(large.size()) + " bytes, more than the 4194304 allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSettingsForTesting();
        Start();
        CapturedLog log;
        load_settings(Serving(c.text));
        // The refused file is still on disk at its full length; the limits stop the reading, not
        // the storing.
        EXPECT_EQ(ReadFile(settingsFile()).size(), c.text.size());
        ExpectBuiltInDefaults(SettingsSnapshot());
        EXPECT_EQ(getL("Exit"), "Exit");
        // One line per refusal: the file is given up at its first reason, with no parse error
        // logged after it.
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    }
    // The accepted side of the depth limit: 63 added levels and the root make 64, and the message
    // above refuses only what is nested deeper than that.
    ResetSettingsForTesting();
    Start();
    load_settings(Serving(NestedSettings(kMaxXmlDepth - 1)));  // with the root, exactly the limit
    EXPECT_EQ(SettingsSnapshot().InfoUrl, "deep.php?");
}

TEST_F(LoadSettingsTest, APlayersFileOverTheLimitsIsRefusedAndTheServersValuesStay) {
    // A hundred levels inside the root are well over the 64 allowed, although the setting itself
    // is sound and stands near the top.
    const std::string deep = WithNesting(UserSettings("<CurrentUpdateUrl>http://mine/</CurrentUpdateUrl>"), 100);
    WriteFile(userFile(), deep);
    Start();
    CapturedLog log;
    load_settings(Serving(FullServerSettings()));
    EXPECT_EQ(SettingsSnapshot().currentUpdateUrl, "http://alpha.test/");
    EXPECT_EQ(SettingsSnapshot().InfoUrl, "info2.php?");
    // This line is the direct sign of the refusal, as an address the server does not list would
    // have given way to the first listed one anyway. The server's file was read without complaint,
    // so the limits apply to each file separately.
    EXPECT_EQ(log.lines, std::vector<std::string>{"SettingsUser.xml is not read: elements nested more than 64 deep"});
}

}  // namespace
}  // namespace launcher
