/*
 * Builds settings texts in XML and gives tests a fixture that keeps them apart from the machine
 * and from one another. The constructor saves the locale variables, sets a plain locale and clears
 * the process-wide state; the destructor clears that state again and puts the variables back. In
 * between, a test calls Start to bind the settings to its own folder and hands the result of
 * Serving to load_settings in place of a real download.
 */
#include "SettingsTestSupport.h"

#include <cstdlib>

#include "core/locale/Localizer.h"

namespace launcher::testing {

namespace {
// Must name each variable that SetLocale changes, since the fixture saves and restores these and
// no others.
const char* const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// Treats empty as absent, as POSIX does for locale variables, so one string can carry both cases.
void SetOrUnset(const char* name, const std::string& value) {
    if (value.empty()) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value.c_str(), 1);
    }
}
}  // namespace

// Both arguments go in as raw XML, so the caller must escape special characters. rootChildren
// lands beside LauncherSettings, not inside it.
std::string ServerSettings(const std::string& launcherSettings, const std::string& rootChildren) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VarnelOnline>\n  <LauncherSettings>\n" + launcherSettings +
           "  </LauncherSettings>\n" + rootChildren + "</VarnelOnline>\n";
}

std::string UserSettings(const std::string& launcherSettings) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VarnelOnline><LauncherSettings>" + launcherSettings +
           "</LauncherSettings></VarnelOnline>\n";
}

std::string FullServerSettings() {
    // PackFolder keeps the name "packs" because userFile looks there, while the game and temporary
    // folders differ from the built-in "game\" and "temp\". The text mixes several forms: line
    // breaks around TempFolder, one size with 0x and one without, a news entry with no name, and a
    // language with no url_lang.
    return ServerSettings(
        "    <UpdateUrls>\n"
        "      <Url name=\"Alpha\">http://alpha.test/</Url>\n"
        "      <Url name=\"Beta\">http://beta.test/</Url>\n"
        "      <Url name=\"SeedServer\">http://seed.placeholder/</Url>\n"
        "    </UpdateUrls>\n"
        "    <InfoUrl>info2.php?</InfoUrl>\n"
        "    <ProtoUrl>proto2.php?</ProtoUrl>\n"
        "    <PatchStoreUrl>patches/</PatchStoreUrl>\n"
        "    <PackFolder>packs\\</PackFolder>\n"
        "    <GameFolder>client\\</GameFolder>\n"
        "    <TempFolder>\n      work\\\n    </TempFolder>\n"
        "    <TrackerUrl>announce</TrackerUrl>\n"
        "    <ZipExt>.zz</ZipExt><SoExt>.pak</SoExt><PatchExt>.vcd</PatchExt><BackupExt>.bak</BackupExt>\n"
        "    <PatchedExt>.new</PatchedExt><TorrentExt>.tor</TorrentExt>\n"
        "    <PackAdlerVoidSize>F00000</PackAdlerVoidSize>\n"
        "    <PackAdlerFillSize>0x200</PackAdlerFillSize>\n"
        "    <UpdateCommand>-upd</UpdateCommand><UpdaterFilename>Up.exe</UpdaterFilename>\n"
        "    <LauncherFilename>L.exe</LauncherFilename><GameFilename>G.exe</GameFilename>\n"
        "    <ResumeDataFilename>r.data</ResumeDataFilename><CorruptedFilename>bad</CorruptedFilename>\n"
        "    <GamePacksNames>\n      <PackName>main</PackName>\n      <PackName>resources</PackName>\n"
        "    </GamePacksNames>\n"
        "    <ResourcesPack>resources</ResourcesPack>\n"
        "    <UpdateAnswerActual>OK!</UpdateAnswerActual><UpdateAnswerUpdate>UPD!</UpdateAnswerUpdate>\n"
        "    <UpdateAnswerUnsupported>NO!</UpdateAnswerUnsupported>\n"
        "    <UpdateAnswerCorrupted>BAD!</UpdateAnswerCorrupted><UpdateAnswerError>ERR!</UpdateAnswerError>\n",
        "  <LauncherTorrentSettings>\n    <UploadSpeed>1000</UploadSpeed>\n  </LauncherTorrentSettings>\n"
        "  <NewsUrl>\n"
        "    <Url>http://news.test/default</Url>\n"
        "    <Url name=\"Alpha\" url_lang=\"en\">http://alpha.test/news-en</Url>\n"
        "    <Url name=\"Alpha\">http://alpha.test/news-any</Url>\n"
        "    <Url name=\"Alpha\" url_lang=\"ru\">http://alpha.test/news-ru</Url>\n"
        "    <Url name=\"Beta\" url_lang=\"ru\">http://beta.test/news-ru</Url>\n"
        "  </NewsUrl>\n"
        "  <LauncherLanguage name=\"English\" url_lang=\"en\"><S key=\"Exit\" value=\"Quit\"/></LauncherLanguage>\n"
        "  <LauncherLanguage name=\"Russian\" url_lang=\"ru\"><S key=\"Exit\" value=\"Vyhod\"/></LauncherLanguage>\n"
        "  <LauncherLanguage name=\"Deutsch\"><S key=\"Exit\" value=\"Beenden\"/></LauncherLanguage>\n");
}

SettingsFixture::SettingsFixture() {
    for (const char* name : kLocaleVariables) {
        // Copied into a string at once, since the pointer from getenv may go stale when the
        // environment changes; nullopt marks a variable that was not set.
        const char* value = std::getenv(name);
        savedEnvironment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    SetLocale("C");
    ResetProcessState();
}

SettingsFixture::~SettingsFixture() {
    // The folder member still exists while this body runs; it is destroyed afterwards.
    ResetProcessState();
    for (const auto& [name, value] : savedEnvironment_) {
        SetOrUnset(name.c_str(), value.value_or(""));
    }
}

void SettingsFixture::ResetProcessState() {
    ResetSettingsForTesting();
    // Loading nothing empties the languages and leaves none current.
    CLocalizer::instance().load("");
}

// Comes before load_settings or save_settings, and again after ResetSettingsForTesting.
void SettingsFixture::Start(const std::string& commandLineLanguage) {
    Endpoints endpoints = DefaultEndpoints();
    endpoints.updateServerUrl = kTestServerUrl;
    InitSettings(folder.path(), commandLineLanguage, endpoints);
}

void SettingsFixture::SetLocale(const std::string& lang, const std::string& lcAll) {
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, so with the first two removed lang
    // decides.
    SetOrUnset("LC_ALL", lcAll);
    ::unsetenv("LC_MESSAGES");
    SetOrUnset("LANG", lang);
}

SettingsDownloader SettingsFixture::Serving(const std::string& content) {
    // Captures this, so the downloader must not outlive the fixture; content is held as a copy and
    // answers any URL.
    return [this, content](const std::string& url, const std::filesystem::path& path) {
        requestedUrls.push_back(url);
        WriteFile(path, content);
    };
}

}  // namespace launcher::testing
