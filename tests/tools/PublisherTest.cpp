// publish-update's publication: archives, torrents, deltas our decoder
// rebuilds the new packs from, the manifest, settings files the launcher
// loads, signed executables, appended versions, and the refusals.

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <libtorrent/torrent_info.hpp>

#include "Manifest.h"
#include "Publisher.h"
#include "ServerAnswers.h"
#include "TestPublication.h"
#include "TorrentMaker.h"
#include "ZipWriter.h"
#include "core/locale/Localizer.h"
#include "core/patch/archive/LibzipExtraction.h"
#include "core/patch/vcdiff/PatchFile.h"
#include "core/protocol/SampledAdler32.h"
#include "core/protocol/ServerQuestions.h"
#include "core/release/ReleaseManifest.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "core/settings/LauncherSettings.h"
#include "core/torrent/TorrentOptions.h"
#include "core/protocol/SampledAdler32.h"
#include "core/protocol/ServerQuestions.h"
#include "harness/InstallationFiles.h"
#include "platform/FileSystem.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The checksum reads a window of kFill bytes, skips kVoid bytes, and so on. These must be the
// sizes the publication is made with, or the checksums computed here would not match its file
// names and manifest.
constexpr std::int32_t kFill = testing::kTestAdlerFill;
constexpr std::int32_t kVoid = testing::kTestAdlerVoid;
const std::string kServerUrl = testing::kTestServerUrl;

// The publication's release, checked against its signature.
ReleaseManifest SignedRelease(const fs::path& out) {
    // Read once, so the bytes checked against the signature are the very bytes parsed below.
    std::string text = ReadFile(out / "release.xml");
    EXPECT_TRUE(VerifySignature(text, ReadFile(out / "release.xml.sig"), LAUNCHER_DEV_PUBLIC_KEY));
    return ParseReleaseManifest(text);
}

// The sampled checksum in the text form that the publication uses in file names and in the
// manifest. The tests compute it from the pack itself and so do not rely on the publisher's own
// figure.
std::string Checksum(const fs::path& file) {
    auto result = SampledAdler32(file, 0, kFill, kVoid, 4096, [](std::uint32_t, bool&) {});
    EXPECT_TRUE(result.ok) << file;
    return ChecksumHex(result.adler);
}

std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Holds two versions of a small game folder, v1 and v2, and an output folder beside them. The
// packs cover each way a pack can go from one version to the next, so a plain publication from v1
// to v2 makes four whole packs and two deltas, six archives in all.
class PublisherTest : public ::testing::Test {
protected:
    // Also called by hand between the cases of the refusal test, so it has to put both versions
    // back as they were, whatever a case did to them.
    void SetUp() override {
        data1_ = RandomBytes(200 * 1024, 1);
        data2_ = data1_;
        // A change that falls only into skipped bytes would leave the checksum as it was, and the
        // publisher refuses that. This flip makes sure that both versions of the pack can be told
        // apart.
        data2_[10] ^= 0x55;  // inside the first checksum window
        // Together with the tail below this makes 204800 + 3000 + 8 = 207808 bytes, so the delta
        // has to deal with moved data and a changed size, not just replaced bytes.
        data2_.insert(100000, RandomBytes(3000, 2));
        data2_ += "new tail";
        WritePack("v1", "data", data1_);
        WritePack("v2", "data", data2_);
        WritePack("v2", "audio", RandomBytes(50000, 3));  // new in v2
        // The same bytes in both versions: the pack is published whole but gets no delta.
        WritePack("v1", "same", "unchanged pack");
        WritePack("v2", "same", "unchanged pack");
        WriteResources("v1", "packs/res/readme.txt", "one");
        WriteResources("v2", "packs/res/readme.txt", "two");
    }

    fs::path Pack(const std::string& version, const std::string& name) const {
        return dir_ / version / "packs" / (name + ".so");
    }
    void WritePack(const std::string& version, const std::string& name, const std::string& bytes) {
        fs::create_directories(dir_ / version / "packs");
        WriteFile(Pack(version, name), bytes);
    }
    void WriteResources(const std::string& version, const std::string& entry, const std::string& text) {
        fs::create_directories(dir_ / version / "packs");
        // The resources pack is a real zip archive under the same .so name as the other packs, and
        // the publisher looks at its entry names.
        publish::ZipWriter zip(Pack(version, "resources"));
        zip.AddBytes(entry, text);
        // The archive is finished only here; entries added after this would not be part of it.
        zip.Commit();
    }

    // Returns a fresh copy each time, so a test can change single options without touching the
    // next publication.
    publish::PublishOptions Options(const std::string& from, const std::string& to) const {
        return testing::SmallPublicationOptions(dir_.path(), from, to, out_);
    }
    void Publish(const publish::PublishOptions& options) {
        // The qualified name is needed, as the member of the same name hides the free function.
        // The lines pile up in log_ over several publications until a test clears it.
        publish::Publish(options, [this](const std::string& line) { log_.push_back(line); });
    }

    // Declared before out_, whose initialiser uses it; members are built in the order of their
    // declaration.
    TempDir dir_;
    fs::path out_ = dir_ / "pub";
    std::string data1_, data2_;
    std::vector<std::string> log_;
};

TEST_F(PublisherTest, PublishesDeltasWholePacksTorrentsAndTheManifest) {
    Publish(Options("v1", "v2"));
    // A delta is named after the checksum of the pack it starts from, so the v1 files give the
    // names to expect.
    const std::string old = Checksum(Pack("v1", "data"));
    const std::string resourcesOld = Checksum(Pack("v1", "resources"));

    // Four whole packs and two deltas. A delta sorts before its whole pack because the hex digits
    // and capitals of a checksum come before the "z" of "zip"; "audio" is new and "same" did not
    // change, so neither has a delta.
    EXPECT_EQ(FileNames(out_ / "seed"),
              (std::vector<std::string>{"audio.zip", "data." + old + ".zip", "data.zip",
                                        "resources." + resourcesOld + ".zip", "resources.zip", "same.zip"}));
    EXPECT_EQ(
        FileNames(out_ / "patch"),
        (std::vector<std::string>{"audio.torrent", "data." + old + ".torrent", "data.torrent",
                                  "resources." + resourcesOld + ".torrent", "resources.torrent", "same.torrent"}));
    // The scratch folder must not be published along with the rest.
    EXPECT_FALSE(fs::exists(out_ / ".work"));

    // The delta archive holds exactly the delta, and our decoder rebuilds v2.
    ASSERT_TRUE(ExtractWithLibzip(out_ / "seed" / ("data." + old + ".zip"), dir_ / "x"));
    EXPECT_EQ(FileNames(dir_ / "x"), (std::vector<std::string>{"data." + old + ".patch"}));
    // The folder listing is checked before this step, since the rebuilt pack lands in the same
    // folder.
    PatchFile(Pack("v1", "data"), dir_ / "x" / ("data." + old + ".patch"), dir_ / "x" / "rebuilt",
              [](std::uint32_t, bool&) {});
    // Compared inside EXPECT_TRUE so that a failure does not print some 200 KB of binary data.
    EXPECT_TRUE(ReadFile(dir_ / "x" / "rebuilt") == data2_);
    // The whole-pack archive holds the new pack as the launcher names it.
    ASSERT_TRUE(ExtractWithLibzip(out_ / "seed" / "data.zip", dir_ / "y"));
    EXPECT_EQ(FileNames(dir_ / "y"), (std::vector<std::string>{"data.patched"}));
    EXPECT_TRUE(ReadFile(dir_ / "y" / "data.patched") == data2_);

    // Torrents: named like their archive, version 2 only (the library may
    // pad the archive's tail to a whole piece), web-seeded from the
    // placeholder, no tracker.
    lt::torrent_info torrent((out_ / "patch" / ("data." + old + ".torrent")).string());
    EXPECT_EQ(torrent.name(), "data." + old + ".zip");
    EXPECT_TRUE(torrent.info_hashes().has_v2());
    EXPECT_FALSE(torrent.info_hashes().has_v1());
    // File 0 is the archive itself, and its size has to be the exact one on disk, without padding.
    EXPECT_EQ(torrent.files().file_size(lt::file_index_t{0}),
              static_cast<std::int64_t>(fs::file_size(out_ / "seed" / torrent.name())));
    // Whatever else the torrent holds may only be padding, not a second real file.
    for (const lt::file_index_t file : torrent.files().file_range()) {
        if (file != lt::file_index_t{0}) {
            EXPECT_TRUE(torrent.files().pad_file_at(file));
        }
    }
    ASSERT_EQ(torrent.web_seeds().size(), 1u);
    // The .invalid domain is reserved and does not resolve, so the placeholder cannot lead to a
    // real server. It is the seed server of the settings with "seed/" added.
    EXPECT_EQ(torrent.web_seeds()[0].url, "http://seed-server.invalid/seed/");
    EXPECT_TRUE(torrent.trackers().empty());

    publish::Manifest manifest = publish::LoadManifest(out_ / "manifest.xml");
    EXPECT_EQ(manifest.adlerFill, kFill);
    EXPECT_EQ(manifest.adlerVoid, kVoid);
    ASSERT_EQ(manifest.packs.size(), 4u);
    // Find gives a pointer, null for an unknown pack, hence the ASSERT before it is used.
    const publish::PackRecord* data = manifest.Find("data");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->current, Checksum(Pack("v2", "data")));
    EXPECT_EQ(data->patchedFrom, std::set<std::string>{old});
    // No patch sources, for two different reasons: "audio" had no older version, and "same" has
    // the same checksum in both.
    EXPECT_TRUE(manifest.Find("audio")->patchedFrom.empty());
    EXPECT_TRUE(manifest.Find("same")->patchedFrom.empty());
    EXPECT_EQ(manifest.Find("same")->current, Checksum(Pack("v2", "same")));

    // The signed release lists every settings file, torrent and news page,
    // nothing else.
    ReleaseManifest release = SignedRelease(out_);
    std::vector<std::string> listed;
    // Each entry is checked against the file on disk, and its path is collected so that the full
    // list can be compared afterwards.
    for (const ReleaseFile& file : release.files) {
        listed.push_back(file.path);
        // Settings files lie in two places: "en/settings.xml" is stored under
        // "settings/en/settings.xml" and also at the listed path itself. The checks below want the
        // same content in both.
        std::string path = file.role == ReleaseRole::kSettings ? "settings/" + file.path : file.path;
        EXPECT_EQ(file.sha256, FileSha256Hex(out_ / path)) << file.path;
        EXPECT_EQ(file.size, fs::file_size(out_ / path)) << file.path;
        // Where the launcher's URL points, for servers that map nothing.
        EXPECT_EQ(file.sha256, FileSha256Hex(out_ / file.path)) << file.path;
    }
    std::sort(listed.begin(), listed.end());
    // Two settings files, two news pages and six torrents. The archives are not in the list; the
    // torrents carry the hashes for those.
    EXPECT_EQ(listed, (std::vector<std::string>{"en/settings.xml", "news/en.html", "news/ru.html",
                                                "patch/audio.torrent", "patch/data." + old + ".torrent",
                                                "patch/data.torrent", "patch/resources." + resourcesOld + ".torrent",
                                                "patch/resources.torrent", "patch/same.torrent", "ru/settings.xml"}));
    // The comparison works because the sequence is on the same scale as the expiry, in seconds: 29
    // * 86400 = 2505600, which leaves a day of slack below 30 days.
    EXPECT_GT(release.expires, release.sequence + 29 * 86400);
    // Torrents announce what their archives weigh, for the launcher's space check.
    const ReleaseFile* whole = release.Find("patch/data.torrent");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->archiveBytes, fs::file_size(out_ / "seed" / "data.zip"));
    // The size of the pack inside, 207808 bytes, where the line above has the size of the zip
    // around it.
    EXPECT_EQ(whole->unpackedBytes, data2_.size());
}

TEST_F(PublisherTest, ResignKeepsTheFilesWithALaterExpiryAndAHigherSequence) {
    Publish(Options("v1", "v2"));
    ReleaseManifest before = SignedRelease(out_);
    // Signing again needs no game folders, only the publication and the key.
    auto options = Options("", "");
    options.expiryDays = 90;
    publish::Resign(options, [](const std::string&) {});
    ReleaseManifest after = SignedRelease(out_);
    // Both runs can fall into the same second, so a sequence taken from the clock alone would not
    // be sure to grow.
    EXPECT_GT(after.sequence, before.sequence);
    // 90 days against a first expiry of 30 leave 60 days between them; one day less is asked for,
    // so the time of the runs does not matter.
    EXPECT_GE(after.expires, before.expires + 59 * 86400);
    ASSERT_EQ(after.files.size(), before.files.size());
    // Compared by index, so the order of the entries has to stay as well.
    for (std::size_t i = 0; i < after.files.size(); ++i) EXPECT_EQ(after.files[i].sha256, before.files[i].sha256);

    options.signingKey = dir_ / "missing.pem";
    EXPECT_THROW(publish::Resign(options, [](const std::string&) {}), std::exception);
    // After the failed attempt the release still verifies and still has the earlier sequence,
    // which shows that neither the text nor its signature was replaced.
    EXPECT_EQ(SignedRelease(out_).sequence, after.sequence);
}

// Feeds the published settings to the launcher's own loader, so a key that the publisher writes
// and the launcher reads differently is found here.
TEST_F(PublisherTest, TheSettingsFilesLoadIntoTheLauncher) {
    Publish(Options("v1", "v2"));
    const std::string server = kServerUrl;
    for (const std::string language : {"en", "ru"}) {
        // Settings and texts live in process-wide objects. Without these resets the second
        // language could pass on values left over from the first.
        ResetSettingsForTesting();
        CLocalizer::instance().ResetForTesting();
        InitSettings(dir_ / "install", language, Endpoints{server, "127.0.0.1", "127.0.0.1"});
        fs::create_directories(dir_ / "install");
        std::string text = ReadFile(out_ / "settings" / language / "settings.xml");
        // The callback stands in for the download: it checks the URL asked for and writes the
        // published file where the loader expects it. The URL has no "settings/" part, while the
        // file read above comes from that folder.
        load_settings([&](const std::string& url, const fs::path& path) {
            EXPECT_EQ(url, server + language + "/settings.xml");
            WriteFile(path, text);
        });

        LauncherSettings values = SettingsSnapshot();
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(MissingSettingKeys().empty()) << MissingSettingKeys().front();
        EXPECT_EQ(values.currentUpdateUrl, server);
        EXPECT_EQ(values.SeedServer, "http://seed-server.invalid/");
        // All packs of the new version, the unchanged one included, as the launcher has to check
        // each of them.
        EXPECT_EQ(values.GamePacksNames, (std::vector<std::string>{"audio", "data", "resources", "same"}));
        EXPECT_EQ(values.PackAdlerFillSize, kFill);
        EXPECT_EQ(values.PackAdlerVoidSize, kVoid);
        EXPECT_EQ(values.GameFilename, "Varnel");
        EXPECT_EQ(values.UpdaterFilename, "Update");
        EXPECT_EQ(values.PackFolder, "packs/");
        EXPECT_EQ(values.newsUrl, server + "news/" + language + ".html");
        EXPECT_EQ(getL("Play"), language == "ru" ? "Играть" : "Play");

        // The torrent session of a publication made here stays on this machine.
        TorrentOptions torrent = ReadTorrentOptions([&values](const std::string& key) -> std::optional<std::string> {
            const auto found = values.settingTexts.find(key);
            if (found == values.settingTexts.end()) return std::nullopt;
            return found->second;
        });
        // Port 0 lets the system choose a free port, and the loopback address keeps peers on other
        // machines out.
        EXPECT_EQ(torrent.listenInterfaces.value_or(""), "127.0.0.1:0");
        EXPECT_FALSE(torrent.enableDht);
        EXPECT_FALSE(torrent.enableLsd);
        EXPECT_FALSE(torrent.enableNatpmp);
        EXPECT_FALSE(torrent.upnp);
    }
    // Leaves clean global state for the tests that run after this one in the same process.
    ResetSettingsForTesting();
    CLocalizer::instance().ResetForTesting();
}

// Every language has a news page that needs nothing from elsewhere; a
// studio's own pages take their place and stay until it brings others.
TEST_F(PublisherTest, WritesANewsPagePerLanguageAndTakesTheStudiosOwn) {
    Publish(Options("", "v1"));
    for (const char* language : {"en", "ru"}) {
        const std::string page = ReadFile(out_ / "news" / (std::string(language) + ".html"));
        EXPECT_NE(page.find("<html lang=\"" + std::string(language) + "\">"), std::string::npos);
        // An inline SVG draws the picture, so the page can show one although the next check allows
        // no src attribute at all.
        EXPECT_NE(page.find("<svg"), std::string::npos) << "the page shows a picture";
        EXPECT_EQ(page.find("src="), std::string::npos) << "nothing is fetched from elsewhere";
        // First and last position agree, so the name does not appear twice on the page.
        EXPECT_EQ(page.find("Demo server"), page.rfind("Demo server")) << page;
    }

    // Pages and the pictures they show, in any case; nothing else.
    const fs::path studio = dir_ / "studio-news";
    // Creates the studio folder and a subfolder in one call. The draft put into it shows that
    // subfolders are not searched for pages.
    fs::create_directories(studio / "drafts");
    // Only the English page is the studio's; the Russian one has to remain the generated page.
    WriteFile(studio / "en.html", "<img src=\"poster.png\">");
    for (const char* shown : {"poster.png", "PHOTO.JPG", "map.jpeg", "anim.Gif", "logo.svg", "hero.webp"}) {
        WriteFile(studio / shown, "picture");
    }
    // Near misses: a hidden file, other extensions, an editor's backup copy, a name that is only
    // "webp" without a dot, a space, and letters outside ASCII.
    const std::vector<std::string> leftOut = {".notes",   "draft.txt", "en.html~",      "style.css",
                                              "page.htm", "webp",      "two words.png", "ünï.svg"};
    for (const std::string& name : leftOut) WriteFile(studio / name, "not for players");
    WriteFile(studio / "drafts" / "ru.html", "draft");
    // What an earlier publication served of a folder like this one.
    WriteFile(out_ / "news" / "old-draft.txt", "served by mistake");
    auto options = Options("v1", "v2");
    options.append = true;
    options.newsFolder = studio;
    Publish(options);
    const std::string ourRussianPage = ReadFile(out_ / "news" / "ru.html");
    // Eight files: six pictures, the studio's English page and the generated Russian one. The old
    // draft written straight into the output folder is gone, so the append does not simply copy
    // news over what was there.
    EXPECT_EQ(FileNames(out_ / "news"), (std::vector<std::string>{"PHOTO.JPG", "anim.Gif", "en.html", "hero.webp",
                                                                  "logo.svg", "map.jpeg", "poster.png", "ru.html"}));
    // One line names each file left out.
    for (std::string name : leftOut) {
        name = (studio / name).string();
        // The full path with a colon after it keeps similar names apart: the line for "webp" is
        // not confused with one for "hero.webp".
        EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                                [&](const std::string& line) { return line.find(name + ":") != std::string::npos; }),
                  1)
            << name;
    }
    // One line for the subfolder and one for the file dropped from the earlier publication.
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [](const std::string& line) {
                                return line.find("news: ") == 0 && (line.find("drafts:") != std::string::npos ||
                                                                    line.find("old-draft.txt") != std::string::npos);
                            }),
              2);
    EXPECT_EQ(ReadFile(out_ / "news" / "en.html"), "<img src=\"poster.png\">");
    EXPECT_NE(ourRussianPage.find("lang=\"ru\""), std::string::npos);
    // The signed release lists every page and picture published as news,
    // as the launcher's news view takes nothing else.
    const ReleaseManifest release = SignedRelease(out_);
    // This direction shows that each published file is listed with its right digest and role; the
    // count afterwards shows that the release lists no news beyond these eight.
    for (const std::string& name : FileNames(out_ / "news")) {
        const ReleaseFile* listed = release.FindAs("news/" + name, ReleaseRole::kNews);
        ASSERT_NE(listed, nullptr) << name;
        EXPECT_EQ(listed->sha256, Sha256Hex(ReadFile(out_ / "news" / name))) << name;
    }
    EXPECT_EQ(std::count_if(release.files.begin(), release.files.end(),
                            [](const ReleaseFile& file) { return file.role == ReleaseRole::kNews; }),
              8);

    // No news folder is given this time, so the studio's page has to survive the append.
    options = Options("v2", "v1");
    options.append = true;
    Publish(options);
    EXPECT_EQ(ReadFile(out_ / "news" / "en.html"), "<img src=\"poster.png\">");

    options.newsFolder = dir_ / "no-such-folder";
    EXPECT_THROW(Publish(options), publish::PublishError);
    // The wrong folder is reported by an exception, and the page already published stays as it
    // was.
    EXPECT_EQ(ReadFile(out_ / "news" / "en.html"), "<img src=\"poster.png\">");
}

// Follows the data pack through v1, v2, v3 and back to v1, and checks after the appends which
// checksum is current and which ones can be patched from.
TEST_F(PublisherTest, AppendedVersionsKeepEveryPatchUntilAVersionComesBack) {
    Publish(Options("v1", "v2"));
    std::string data3 = data2_;
    // Byte 20 lies in the first checksum window like byte 10, so v3 gets a checksum of its own.
    data3[20] ^= 0x33;
    WritePack("v3", "data", data3);
    // The other packs are copied unchanged; a version folder has to hold the full set.
    for (const char* pack : {"audio", "same", "resources"}) fs::copy(Pack("v2", pack), Pack("v3", pack));
    auto options = Options("v2", "v3");
    options.append = true;
    Publish(options);

    const std::string c1 = Checksum(Pack("v1", "data")), c2 = Checksum(Pack("v2", "data")),
                      c3 = Checksum(Pack("v3", "data"));
    publish::Manifest manifest = publish::LoadManifest(out_ / "manifest.xml");
    EXPECT_EQ(manifest.Find("data")->current, c3);
    EXPECT_EQ(manifest.Find("data")->patchedFrom, (std::set<std::string>{c1, c2}));
    // This append was given only v2 and v3, so the delta from v1 is the one kept from the first
    // publication.
    EXPECT_TRUE(fs::exists(out_ / "seed" / ("data." + c1 + ".zip")));
    EXPECT_TRUE(fs::exists(out_ / "patch" / ("data." + c2 + ".torrent")));
    // The packs are updated in place: a second append of the same names must not add entries.
    EXPECT_EQ(manifest.packs.size(), 4u);

    // Going back to version 1: its checksum is current again, not a patch source.
    options = Options("v3", "v1");
    options.append = true;
    // Version 1 had no audio pack. It gets the one of v2, so that going back does not also take a
    // pack away.
    WritePack("v1", "audio", ReadFile(Pack("v2", "audio")));
    Publish(options);
    manifest = publish::LoadManifest(out_ / "manifest.xml");
    EXPECT_EQ(manifest.Find("data")->current, c1);
    // The sources were c1 and c2. Now c3 joins them and c1 leaves, since it is the current version
    // again; kept as a source, it would send an up-to-date client to patch.
    EXPECT_EQ(manifest.Find("data")->patchedFrom, (std::set<std::string>{c2, c3}));
    // Every publication's release follows the one before.
    ReleaseManifest release = SignedRelease(out_);
    EXPECT_NE(release.Find("patch/data." + c2 + ".torrent"), nullptr);
    EXPECT_NE(release.Find("patch/data." + c3 + ".torrent"), nullptr);
}

#if defined(DEMO_CLIENT_EXECUTABLE) && defined(LAUNCHER_DEV_SIGNING_KEY)
TEST_F(PublisherTest, ListsTheClientInItsRoleWithItsVersion) {
    auto options = Options("v1", "v2");
    options.client = DEMO_CLIENT_EXECUTABLE;
    Publish(options);
    fs::path client = out_ / "patch" / "Varnel";
    // The client is published byte for byte under the game's file name.
    EXPECT_TRUE(ReadFile(client) == ReadFile(DEMO_CLIENT_EXECUTABLE));
    // The client needs no signature file of its own, as the signed release lists its digest.
    EXPECT_FALSE(fs::exists(out_ / "patch" / "Varnel.sig"));
    // No client version is set in the options, so this one was read from the executable.
    EXPECT_EQ(publish::LoadManifest(out_ / "manifest.xml").clientVersion.ToString(), LAUNCHER_PROJECT_VERSION);
    const ReleaseManifest release = SignedRelease(out_);
    const ReleaseFile* listed = release.Find("patch/Varnel");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->role, ReleaseRole::kClient);
    EXPECT_EQ(listed->version->ToString(), LAUNCHER_PROJECT_VERSION);
    EXPECT_EQ(listed->sha256, FileSha256Hex(DEMO_CLIENT_EXECUTABLE));
}
#endif

// Runs each refusal against fresh folders and checks three things: the reason given, that the
// output folder is exactly as before, and that no working folder is left beside it.
TEST_F(PublisherTest, RefusesWhatWouldBreakInstallsAndKeepsThePublication) {
    struct Case {
        const char* name;
        // A function rather than ready options, so that its changes to the folders happen in the
        // loop after the reset, and not while the table is built.
        std::function<publish::PublishOptions()> prepare;
        const char* reason;
    };
    const Case cases[] = {
        {"output not empty",
         [&] {
             WriteFile(out_ / "stray", "x");
             return Options("v1", "v2");
         },
         "not empty"},
        {"append without a manifest",
         [&] {
             // The folder has content but no manifest, so there is nothing to append to.
             WriteFile(out_ / "stray", "x");
             auto options = Options("v1", "v2");
             options.append = true;
             return options;
         },
         "no manifest.xml"},
        {"other sampling sizes",
         [&] {
             // Publishes for real first, so the folder compared afterwards is a full publication
             // and not an empty one.
             Publish(Options("v1", "v2"));
             auto options = Options("v1", "v2");
             options.append = true;
             options.adlerFill = 2 * kFill;
             return options;
         },
         "same --adler-fill"},
        {"change only between windows",
         [&] {
             std::string changed = data1_;
             // The first window covers bytes 0 to kFill - 1, so this byte is skipped. Both
             // versions have the same checksum, and a launcher could not see that the pack
             // changed.
             changed[kFill + 5] ^= 1;
             WritePack("v2", "data", changed);
             return Options("v1", "v2");
         },
         "between the checksum windows"},
        {"the delta program fails half-way through an append",
         [&] {
             Publish(Options("v1", "v2"));
             WriteFile(dir_ / "failing-xdelta3", "#!/bin/sh\nexit 3\n");
             fs::permissions(dir_ / "failing-xdelta3", fs::perms(0755));
             std::string data3 = data2_;
             data3[30] ^= 0x77;
             WritePack("v3", "data", data3);
             for (const char* pack : {"audio", "same", "resources"}) fs::copy(Pack("v2", pack), Pack("v3", pack));
             auto options = Options("v2", "v3");
             options.append = true;
             options.xdelta3 = (dir_ / "failing-xdelta3").string();
             return options;
         },
         "failed with exit code 3"},
        {"no delta program",
         [&] {
             auto options = Options("v1", "v2");
             options.xdelta3 = "no-such-xdelta3";
             return options;
         },
         "not found on PATH"},
        {"resources outside packs/res",
         [&] {
             // One entry at the top of the archive is enough for the refusal.
             WriteResources("v2", "readme.txt", "loose");
             return Options("v1", "v2");
         },
         "does not lie under packs/res/"},
        {"no packs", [&] { return Options("v1", "v9"); }, "is not a folder"},
        {"no signing key",
         [&] {
             auto options = Options("v1", "v2");
             options.signingKey.reset();
             return options;
         },
         "no signing key"},
        {"no server URL",
         [&] {
             auto options = Options("v1", "v2");
             options.serverUrl.clear();
             return options;
         },
         "--server-url"},
        {"updater without a version",
         [&] {
             auto options = Options("v1", "v2");
             // This pack is just the text "unchanged pack", so no version can be read from it. The
             // version given in the options does not make up for that.
             options.updater = Pack("v2", "same");
             options.launcherVersion = publish::FourPartVersion::Parse("2.0.0.0");
             return options;
         },
         "carries no version: launchers take an updater"},
        {"client without a version",
         [&] {
             auto options = Options("v1", "v2");
             options.client = Pack("v2", "same");
             return options;
         },
         "carries no version"},
        // The release would list the version the file carries, not the one given.
        {"client without a version but given one",
         [&] {
             auto options = Options("v1", "v2");
             options.client = Pack("v2", "same");
             options.clientVersion = publish::FourPartVersion::Parse("1.0.0.0");
             return options;
         },
         "carries no version: launchers would take the client as outdated"},
        {"client given as 0.0.0.0",
         [&] {
             auto options = Options("v1", "v2");
             options.client = DEMO_CLIENT_EXECUTABLE;
             options.clientVersion = publish::FourPartVersion::Parse("0.0.0.0");
             return options;
         },
         "--client-version 0.0.0.0 is no version"},
        {"launcher given as 0.0.0.0",
         [&] {
             auto options = Options("v1", "v2");
             options.launcherVersion = publish::FourPartVersion::Parse("0.0.0.0");
             return options;
         },
         "--launcher-version 0.0.0.0 is no version"},
        {"a signing key others can read",
         [&] {
             auto options = Options("v1", "v2");
             options.signingKey = dir_ / "open-key.pem";
             fs::copy_file(LAUNCHER_DEV_SIGNING_KEY, *options.signingKey, fs::copy_options::overwrite_existing);
             // Mode 0604 lets others read the key. The copy in the test folder is changed, so the
             // shared development key keeps its permissions.
             fs::permissions(*options.signingKey, fs::perms(0604));
             return options;
         },
         "readable by group or others; make it readable by its owner only: chmod 600 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output goes first and SetUp then rewrites v1 and v2, so a case does not see what the
        // one before it left there.
        fs::remove_all(out_);
        SetUp();
        publish::PublishOptions options = c.prepare();
        // Taken after prepare, which may itself publish or add a stray file. As prepare also runs
        // outside the try block, an error in it is not mistaken for the refusal.
        const auto before = FilesBelow(out_);
        try {
            Publish(options);
            ADD_FAILURE() << "published";
        } catch (const std::exception& error) {
            // Refusals may come as different exception types, so only the text is compared.
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        // Compares all files with their contents, so a half-finished append shows even when the
        // file names are the same.
        EXPECT_TRUE(FilesBelow(out_) == before);
        // Nothing half-made beside the publication either.
        EXPECT_FALSE(fs::exists(dir_ / ".pub.publishing"));
        EXPECT_FALSE(fs::exists(dir_ / ".pub.replaced"));
    }
}

// Checks the append from the side of a reader: a file opened before it keeps its old content,
// while the path leads to the new one.
TEST_F(PublisherTest, AnAppendReplacesTheWholeFolderInOneStep) {
    Publish(Options("v1", "v2"));
    const auto first = FilesBelow(out_);
    // A download that began before the append reads the old file to its end.
    std::ifstream reading(out_ / "release.xml", std::ios::binary);
    std::string data3 = data2_;
    data3[40] ^= 0x11;
    WritePack("v3", "data", data3);
    for (const char* pack : {"audio", "same", "resources"}) fs::copy(Pack("v2", pack), Pack("v3", pack));
    auto options = Options("v2", "v3");
    options.append = true;
    Publish(options);

    std::ostringstream old;
    old << reading.rdbuf();
    // An open file stays readable on POSIX after its folder was replaced. Had the append written
    // into the same file, this reader could have got new or mixed bytes.
    EXPECT_EQ(old.str(), first.at("release.xml"));
    const auto second = FilesBelow(out_);
    EXPECT_NE(second.at("release.xml"), first.at("release.xml"));
    // What the append keeps is there byte for byte; nothing is left beside.
    for (const char* kept : {"seed/audio.zip", "patch/audio.torrent", "seed/same.zip"}) {
        EXPECT_EQ(second.at(kept), first.at(kept)) << kept;
    }
    // The listing includes folders, so a working copy left beside "pub" would show up here.
    EXPECT_EQ(FileNames(dir_.path()), (std::vector<std::string>{"pub", "v1", "v2", "v3"}));
}

// The publication holds a ready answer file for each question, so a plain file server can take the
// place of one that computes answers. The test compares the files with what AnswerQuestion says
// for the same manifest.
TEST_F(PublisherTest, AnswersEveryQuestionWithAFileAsTheServerWould) {
    auto options = Options("v1", "v2");
    options.launcherVersion = publish::FourPartVersion::Parse("1.2.3.4");
    Publish(options);
    const publish::Manifest manifest = publish::LoadManifest(out_ / "manifest.xml");
    const std::string data = manifest.Find("data")->current, old = Checksum(Pack("v1", "data"));
    // Each file, and the question it answers.
    const std::pair<std::string, std::string> cases[] = {
        {"launcher/1.2.3.4", "1.2.3.4;Launcher"},
        {"launcher/other", "1.2.3.3;Launcher"},
        {"client/0.0.0.0", "0.0.0.0;Client"},
        {"client/other", "7.0.0.0;Client"},  // no client published: every client is current
        {"pack/data/" + data, "Pack;data;" + data},
        {"pack/data/" + old, "Pack;data;" + old},
        {"pack/data/other", "Pack;data;0BADF00D"},
        {"pack/audio/other", "Pack;audio;" + old},
        {"error", "Pack;nothing;" + data},
    };
    for (const auto& [file, query] : cases) {
        EXPECT_EQ(ReadFile(out_ / "info" / file), publish::Utf16Le(publish::AnswerQuestion(&manifest, query))) << file;
    }
    EXPECT_EQ(DecodeServerAnswer(ReadFile(out_ / "info/pack/data" / old)), "UPDATE!");
    EXPECT_EQ(DecodeServerAnswer(ReadFile(out_ / "info/launcher/other")), "0");
    EXPECT_EQ(DecodeServerAnswer(ReadFile(out_ / "info/client/other")), "1");
    // The current checksum, the one of v1, and "other".
    EXPECT_EQ(FileNames(out_ / "info/pack/data").size(), 3u);

    // An append answers from the new manifest only: no answer of the old one stays.
    std::string data3 = data2_;
    data3[50] ^= 0x22;
    WritePack("v3", "data", data3);
    for (const char* pack : {"audio", "same", "resources"}) fs::copy(Pack("v2", pack), Pack("v3", pack));
    options = Options("v2", "v3");
    options.append = true;
    Publish(options);
    // The checksum that was current a moment ago is now a patch source, so its answer has to
    // change.
    EXPECT_EQ(DecodeServerAnswer(ReadFile(out_ / "info/pack/data" / data)), "UPDATE!");
    // Three checksums now, those of v1, v2 and v3, and again "other".
    EXPECT_EQ(FileNames(out_ / "info/pack/data").size(), 4u);
}

// Builds the expected whitelist from the torrents themselves, one hash to a line. As the files are
// taken in sorted order, the order of the lines is checked as well.
TEST_F(PublisherTest, WhitelistsEveryTorrentForATracker) {
    auto options = Options("v1", "v2");
    options.tracker = "http://127.0.0.1:9/announce";
    Publish(options);
    std::string expected;
    for (const std::string& torrent : FileNames(out_ / "patch")) {
        lt::torrent_info info((out_ / "patch" / torrent).string());
        // Throws when the torrent has no tracker, which fails the test just as a wrong URL does.
        EXPECT_EQ(info.trackers().at(0).url, options.tracker);
        for (const std::string& hash : publish::AnnouncedInfoHashes(out_ / "patch" / torrent)) expected += hash + "\n";
    }
    const std::string whitelist = ReadFile(out_ / "tracker-whitelist.txt");
    EXPECT_EQ(whitelist, expected);
    // The cut SHA-256 info-hash of each of the six torrents.
    EXPECT_EQ(std::count(whitelist.begin(), whitelist.end(), '\n'), 6);
}

TEST_F(PublisherTest, TellsTheProgressOfLongStepsAndSumsUp) {
    auto options = Options("v1", "v2");
    // A threshold of one byte makes even these small packs report their progress.
    options.progressFromBytes = 1;
    Publish(options);
    // True when one of the lines holds the text, wherever it stands in the log.
    auto logged = [&](const std::string& part) {
        return std::any_of(log_.begin(), log_.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(logged("pack data: making the delta from " + Checksum(Pack("v1", "data")) + " 100% ("));
    EXPECT_TRUE(logged("pack data: zipping the whole pack 100% ("));
    EXPECT_TRUE(logged("pack data: checking the delta 100% ("));
    EXPECT_TRUE(logged("pack audio: hashing the archive of the whole pack 100% ("));
    // The summary is the last line but one; without two lines the index below would wrap around.
    ASSERT_GE(log_.size(), 2u);
    const std::string summary = log_[log_.size() - 2];
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The numbers follow from SetUp: "data" and "resources" have deltas, "same" is
    // unchanged and "audio" is new.
    EXPECT_EQ(
        summary.rfind("summary: 4 packs (2 with a delta, 1 unchanged, 1 without an older version); 2 deltas of ", 0),
        0u)
        << summary;
    EXPECT_NE(summary.find("less to download; the publication holds "), std::string::npos) << summary;

    // Small steps say nothing by default.
    log_.clear();
    // A publication without append refuses a folder that is not empty. The log is cleared as well,
    // since the progress lines of the first run would still be found in it.
    fs::remove_all(out_);
    Publish(Options("v1", "v2"));
    EXPECT_FALSE(logged("100% ("));
}

}  // namespace
}  // namespace launcher
