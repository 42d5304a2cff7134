// What resign and append check before they sign again: a release that no
// longer carries the key's signature, a listed file swapped or gone, a file
// the next release would list that the signed one does not, and a key that
// others can read. Each refusal names what differs and changes nothing.

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "Publisher.h"
#include "TestPublication.h"
#include "core/release/ReleaseManifest.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "harness/InstallationFiles.h"
#include "harness/ToolProcess.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

// One byte of the file flipped, its size kept.
void Flip(const fs::path& file) {
    // Flipping the lowest bit is sure to change the byte, so the digest changes while a comparison
    // of sizes would still agree. The file must not be empty, because the middle of an empty
    // string is its terminator.
    std::string bytes = ReadFile(file);
    bytes[bytes.size() / 2] ^= 0x01;
    WriteFile(file, bytes);
}

// Each test gets its own fixture: three source versions of one pack under dir_, and a publication
// in out_ that PublishFirst creates and that Resign or Append then works on. Both of those need
// PublishFirst to have run.
class ReleaseAuditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each version differs from the one before in a single byte: v2 from v1 at index 7, v3
        // from v2 at index 9. An XOR with a nonzero mask can't leave the byte as it was, so v1 to
        // v2 and v2 to v3 are both real changes.
        const std::string data1 = RandomBytes(30000, 1);
        std::string data2 = data1;
        data2[7] ^= 0x40;
        std::string data3 = data2;
        data3[9] ^= 0x40;
        WritePack("v1", data1);
        WritePack("v2", data2);
        WritePack("v3", data3);
    }

    void WritePack(const std::string& version, const std::string& bytes) {
        fs::create_directories(dir_ / version / "packs");
        WriteFile(dir_ / version / "packs" / "data.so", bytes);
    }
    // Every publication goes to the same out_, which is how Append comes to meet what PublishFirst
    // left there.
    publish::PublishOptions Options(const std::string& from, const std::string& to) const {
        return testing::SmallPublicationOptions(dir_.path(), from, to, out_);
    }
    // Version 2 with the client, as a live publication holds it.
    void PublishFirst() {
        auto options = Options("v1", "v2");
        // The cases that tamper with patch/Varnel need a client in the publication.
        options.client = DEMO_CLIENT_EXECUTABLE;
        publish::Publish(options, [](const std::string&) {});
    }
    // Only the folder and the key are set, with no source versions: the step works from what
    // already lies in out_.
    void Resign(const fs::path& key) {
        publish::PublishOptions options;
        options.outFolder = out_;
        options.signingKey = key;
        publish::Resign(options, [](const std::string&) {});
    }
    // Starts from v2, where PublishFirst ended. No client is set here, so the one from the first
    // publication is the kept client that the cases speak of.
    void Append(const fs::path& key) {
        auto options = Options("v2", "v3");
        options.append = true;
        options.signingKey = key;
        publish::Publish(options, [](const std::string&) {});
    }
    // The copy lies beside out_, not in it, so it doesn't disturb a comparison of the
    // publication's files. copy_file throws if the target exists, so a name can be used again only
    // after the old copy is removed.
    fs::path KeyWithMode(const std::string& name, fs::perms mode) const {
        const fs::path key = dir_ / name;
        fs::copy_file(LAUNCHER_DEV_SIGNING_KEY, key);
        fs::permissions(key, mode);
        return key;
    }
    // Finds the torrent in patch whose name starts with "data." but isn't data.torrent, or gives
    // an empty string if there is none. Directory order is unspecified, so the answer is definite
    // only while one such file exists, as the cases expect after a single publication.
    std::string DeltaTorrent() const {
        for (const auto& entry : fs::directory_iterator(out_ / "patch")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("data.", 0) == 0 && name != "data.torrent") return "patch/" + name;
        }
        return {};
    }

    // Must stay declared before out_, whose initializer reads it.
    TempDir dir_;
    fs::path out_ = dir_ / "pub";
};

TEST_F(ReleaseAuditTest, RefusesToSignWhatTheSignedReleaseDoesNotVouchFor) {
    const fs::path otherKey = dir_ / "other.pem";
    ASSERT_EQ(RunTool("/usr/bin/openssl", {"genpkey", "-algorithm", "ed25519", "-out", otherKey.string()},
                      std::chrono::seconds(30))
                  .exitCode,
              0);
    // The key has to pass the check on who can read it, so that the refusal comes from the
    // signature that doesn't match.
    fs::permissions(otherKey, fs::perms::owner_read | fs::perms::owner_write);
    enum class Step { Resign, Append };
    // The last three members are functions because the table is built before any publication
    // exists. The loop calls them once the case's own files are in place.
    struct Case {
        const char* name;
        Step step;
        std::function<void()> tamper;
        std::function<fs::path()> key;
        std::function<std::string()> reason;
    };
    auto devKey = [] { return fs::path(LAUNCHER_DEV_SIGNING_KEY); };
    // The text is captured by value, since the parameter is gone by the time the returned function
    // runs.
    auto fixed = [](std::string text) { return [text] { return text; }; };
    // The swap an intruder without the key would make: the file and its line.
    auto swapWithItsLine = [&](const std::string& path) {
        // Copied into a string of its own because the parsed manifest is a temporary that dies
        // with this statement. It must also be read before the flip, while the release still names
        // the old digest.
        const std::string listed = ParseReleaseManifest(ReadFile(out_ / "release.xml")).Find(path)->sha256;
        Flip(out_ / path);
        std::string release = ReadFile(out_ / "release.xml");
        // Now the line agrees with the changed file again, so only the signature can give the swap
        // away.
        release.replace(release.find(listed), listed.size(), *FileSha256Hex(out_ / path));
        WriteFile(out_ / "release.xml", release);
    };
    // Each reason is a fragment to be found in the error text, not the whole message. Cases with
    // an empty tamper function leave the publication intact and vary only the key.
    const Case cases[] = {
        {"resign: a client swapped and its line edited", Step::Resign, [&] { swapWithItsLine("patch/Varnel"); }, devKey,
         fixed("release.xml does not carry a valid signature by " + std::string(LAUNCHER_DEV_SIGNING_KEY))},
        {"resign: a client swapped", Step::Resign, [&] { Flip(out_ / "patch/Varnel"); }, devKey,
         fixed("patch/Varnel differs from the signed release: refusing to sign")},
        {"resign: a settings file changed where the reference server reads it", Step::Resign,
         [&] { Flip(out_ / "settings/en/settings.xml"); }, devKey,
         fixed("settings/en/settings.xml differs from the signed release: refusing to sign")},
        {"resign: a listed torrent gone", Step::Resign, [&] { fs::remove(out_ / "patch/data.torrent"); }, devKey,
         fixed("patch/data.torrent is missing but the signed release lists it: refusing to sign")},
        {"resign: no signature", Step::Resign, [&] { fs::remove(out_ / "release.xml.sig"); }, devKey,
         fixed("release.xml.sig is missing or unreadable: refusing to sign")},
        {"resign: no release", Step::Resign, [&] { fs::remove(out_ / "release.xml"); }, devKey,
         fixed("holds no release.xml to sign again")},
        {"resign: another key", Step::Resign, [] {}, [&] { return otherKey; },
         fixed("release.xml does not carry a valid signature by " + otherKey.string())},
        {"resign: a key others can read", Step::Resign, [] {}, [&] { return KeyWithMode("open.pem", fs::perms(0644)); },
         [&] { return (dir_ / "open.pem").string() + " is readable by group or others"; }},
        {"append: a kept delta swapped", Step::Append, [&] { Flip(out_ / DeltaTorrent()); }, devKey,
         [&] { return DeltaTorrent() + " differs from the signed release: refusing to sign"; }},
        {"append: a kept client swapped and its line edited", Step::Append, [&] { swapWithItsLine("patch/Varnel"); },
         devKey, fixed("release.xml does not carry a valid signature")},
        {"append: a torrent the release does not list", Step::Append,
         [&] { fs::copy_file(out_ / "patch/data.torrent", out_ / "patch/extra.torrent"); }, devKey,
         fixed("patch/extra.torrent is not in the signed release: refusing to sign")},
        {"append: release and signature gone", Step::Append,
         [&] {
             // With the signature alone gone the complaint is about release.xml.sig. With both
             // gone, append must still refuse and not take the folder for a fresh start.
             fs::remove(out_ / "release.xml");
             fs::remove(out_ / "release.xml.sig");
         },
         devKey, fixed("holds no release.xml to sign again")},
        {"append: a news picture the release does not list", Step::Append,
         [&] { WriteFile(out_ / "news/extra.png", "not listed"); }, devKey,
         fixed("news/extra.png is not in the signed release: refusing to sign")},
        {"append: the manifest names a pack the release does not", Step::Append,
         [&] {
             std::string manifest = ReadFile(out_ / "manifest.xml");
             // The 7 is the length of "<Packs>", so the new element becomes the first pack in the
             // list. release.xml stays as signed, and the two now disagree.
             manifest.insert(manifest.find("<Packs>") + 7, "<Pack name=\"evil\" current=\"0A0B0C0D\"/>");
             WriteFile(out_ / "manifest.xml", manifest);
         },
         devKey, fixed("manifest.xml names the pack evil, which the signed release does not list: refusing to sign")},
        {"append: the manifest gives a pack another checksum", Step::Append,
         [&] {
             std::string manifest = ReadFile(out_ / "manifest.xml");
             // Skips the 9 characters of current=" to reach the first digit of the first checksum.
             // Eight digits are then replaced by eight, so the rest of the file keeps its place.
             const std::size_t at = manifest.find("current=\"") + 9;
             manifest.replace(at, 8, "0A0B0C0D");
             WriteFile(out_ / "manifest.xml", manifest);
         },
         devKey, fixed("the checksum 0A0B0C0D, the signed release")},
        {"resign: a symbolic link in the publication", Step::Resign,
         [&] { fs::create_symlink(out_ / "patch/Varnel", out_ / "news/link.png"); }, devKey,
         fixed((fs::path("news") / "link.png").string() + " is a symbolic link")},
        {"append: a named pipe in the publication", Step::Append,
         [&] { ASSERT_EQ(::mkfifo((out_ / "news/pipe.png").c_str(), 0644), 0); }, devKey,
         fixed((fs::path("news") / "pipe.png").string() + " is not a regular file")},
        {"resign: a sequence thrown forward under the key", Step::Resign,
         [&] {
             ReleaseManifest thrown = ParseReleaseManifest(ReadFile(out_ / "release.xml"));
             // Two leap years in seconds, 63,244,800, which clears the one-year limit with a wide
             // margin.
             thrown.sequence += 2 * 366 * 86400;
             const std::string text = FormatReleaseManifest(thrown);
             // Signed with the right key over exactly the text written next, so the signature
             // holds and the sequence is the only thing left to object to.
             WriteFile(out_ / "release.xml.sig", SignBytes(text, LAUNCHER_DEV_SIGNING_KEY));
             WriteFile(out_ / "release.xml", text);
         },
         devKey, fixed("is more than a year ahead of the clock")},
        {"append: a key its group can read", Step::Append, [] {},
         [&] { return KeyWithMode("group.pem", fs::perms(0640)); },
         [&] { return "chmod 600 " + (dir_ / "group.pem").string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new publication, so no tampering carries over. The two key
        // copies go as well, or KeyWithMode would throw on the existing file.
        fs::remove_all(out_);
        fs::remove(dir_ / "open.pem");
        fs::remove(dir_ / "group.pem");
        PublishFirst();
        // A failed ASSERT inside a tamper function leaves only that function. The failure is
        // recorded and the loop goes on.
        c.tamper();
        // Taken after the tampering, so the check below asks whether the refused step changed
        // anything, not whether the publication is intact.
        const auto before = FilesBelow(out_);
        const std::string reason = c.reason();
        try {
            if (c.step == Step::Resign) {
                Resign(c.key());
            } else {
                Append(c.key());
            }
            // Reached only if nothing was thrown. It doesn't end the test, so the remaining checks
            // and cases still run.
            ADD_FAILURE() << "signed";
        } catch (const publish::PublishError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
        EXPECT_TRUE(FilesBelow(out_) == before);
        // Looked for separately because it would lie beside out_, where the comparison above can't
        // see it.
        EXPECT_FALSE(fs::exists(dir_ / ".pub.publishing"));
    }
}

// What nobody tampered with is signed again, an expired release included.
TEST_F(ReleaseAuditTest, SignsAgainWhatStillMatches) {
    PublishFirst();
    ReleaseManifest expired = ParseReleaseManifest(ReadFile(out_ / "release.xml"));
    expired.expires = 1700000000;
    const std::string text = FormatReleaseManifest(expired);
    // The edited release needs a new signature over the same text, or Resign would refuse it for
    // the signature and its expiry would never be tried.
    WriteFile(out_ / "release.xml.sig", SignBytes(text, LAUNCHER_DEV_SIGNING_KEY));
    WriteFile(out_ / "release.xml", text);
    // The accepted counterpart to modes 0644 and 0640 above: the same key, readable by its owner
    // alone.
    Resign(KeyWithMode("owner-only.pem", fs::perms(0600)));
    // Runs on what Resign has just written, so it also shows that a release signed again is
    // accepted as the base for the next one.
    Append(LAUNCHER_DEV_SIGNING_KEY);
    const std::string signedText = ReadFile(out_ / "release.xml");
    EXPECT_TRUE(VerifySignature(signedText, ReadFile(out_ / "release.xml.sig"), LAUNCHER_DEV_PUBLIC_KEY));
    // Append set no client, so this entry shows that the kept one was carried into the new
    // release.
    EXPECT_NE(ParseReleaseManifest(signedText).Find("patch/Varnel"), nullptr);
}

}  // namespace
}  // namespace launcher
