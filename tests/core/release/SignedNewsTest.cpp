// The news view's files: taken only as the server's signed release lists
// them as news, each refused with its reason otherwise; a page checks the
// release afresh, its pictures are measured by the same one, and checking
// records nothing.

#include <map>

#include <gtest/gtest.h>

#include "core/release/ReleaseTrust.h"
#include "core/release/Sha256.h"
#include "core/release/SignatureVerifier.h"
#include "core/release/SignedNews.h"
#include "core/release/UtcTime.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Drives the news reader against a web server held in memory, from a correctly signed publication
// to either the fetched file or the text of its refusal. A test changes served files or manifest
// fields and then asks for a path. Changing a file alone leaves its signed digest behind, whereas
// a changed manifest has to be signed and served again before the reader can accept it. The
// reader's download function points into the fake server, so changes made after the reader was
// created show up in its next request.
const std::string kServer = "http://127.0.0.1:1/";
const std::string kPage = "<html><body><img src=\"poster.png\"></body></html>";
const std::string kPicture = "\x89PNG\r\n\x1a\n picture";

// A server in memory: what it serves, and every address asked.
struct FakeServer {
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;

    NewsDownload Download() {
        // The function holds a pointer to this object, so the server must stay in place and
        // outlive every reader that was given the function.
        return [this](const std::string& url, std::size_t maxBytes) -> std::optional<std::string> {
            asked.push_back(url);
            auto file = files.find(url);
            if (file == files.end()) return std::nullopt;
            // A body over the limit is cut, not refused. In the longer-picture case a limit of
            // exactly the listed size would therefore return the genuine picture, and the extra
            // bytes would go unnoticed.
            return file->second.substr(0, maxBytes);
        };
    }
    std::size_t Asked(const std::string& path) const {
        return static_cast<std::size_t>(std::count(asked.begin(), asked.end(), kServer + path));
    }
};

// Size and digest are computed from the bytes passed in, so an entry matches the served file until
// one of the two is changed alone.
ReleaseFile Listed(ReleaseRole role, const std::string& path, const std::string& bytes) {
    return {role, path, bytes.size(), Sha256Hex(bytes), std::nullopt, std::nullopt, std::nullopt};
}

// A publication on the fake server, signed with the development key.
struct Publication {
    Publication() {
        manifest_.sequence = 5;
        manifest_.expires = *ParseUtcTime("2099-01-01T00:00:00Z");
        manifest_.server = kServer;
        // The order counts: the test of a newer publication replaces the poster's entry by its
        // index, 1.
        manifest_.files = {Listed(ReleaseRole::kNews, "news/en.html", kPage),
                           Listed(ReleaseRole::kNews, "news/poster.png", kPicture),
                           Listed(ReleaseRole::kSettings, "en/settings.xml", "<settings/>"),
                           Listed(ReleaseRole::kNews, "news/app.js", "alert(1)"),
                           Listed(ReleaseRole::kTorrent, "news/other-role.png", kPicture)};
        Serve("news/en.html", kPage);
        Serve("news/poster.png", kPicture);
        Serve("en/settings.xml", "<settings/>");
        Serve("news/app.js", "alert(1)");
        Serve("news/other-role.png", kPicture);
        Publish();
    }

    void Serve(const std::string& path, const std::string& bytes) { server_.files[kServer + path] = bytes; }
    // Formats the manifest once and both serves and signs that text, so the signature covers
    // exactly the served bytes. Call it after every change to the manifest, or the server goes on
    // serving the old one.
    void Publish(const fs::path& key = LAUNCHER_DEV_SIGNING_KEY) {
        const std::string text = FormatReleaseManifest(manifest_);
        Serve(kReleaseManifestName, text);
        Serve(kReleaseSignatureName, SignBytes(text, key));
    }
    SignedNews News() {
        return SignedNews(kServer,
                          ReleaseTrust{LAUNCHER_UPDATE_PUBLIC_KEY_B64, dir_.path() / kReleaseSequenceFileName, {}},
                          server_.Download());
    }
    // Gives the refusal's text, or "taken", which contains none of the expected reasons and so
    // fails a search for one. Exceptions of other types pass through.
    std::string Refusal(SignedNews& news, const std::string& path) {
        try {
            news.Fetch(path);
        } catch (const NewsRefused& refused) {
            return refused.what();
        }
        return "taken";
    }

    testing::TempDir dir_;
    FakeServer server_;
    ReleaseManifest manifest_;
};

class SignedNewsTest : public ::testing::Test, protected Publication {};

TEST_F(SignedNewsTest, ListedPagesAndPicturesComeWithTheirTypeAndNothingIsRecorded) {
    SignedNews news = News();
    const SignedNewsFile page = news.Fetch("news/en.html");
    EXPECT_EQ(page.bytes, kPage);
    EXPECT_EQ(page.mimeType, "text/html");
    const SignedNewsFile picture = news.Fetch("news/poster.png");
    EXPECT_EQ(picture.bytes, kPicture);
    EXPECT_EQ(picture.mimeType, "image/png");
    // Both fetches above succeeded against sequence 5, so a recorded sequence would have left its
    // file here.
    EXPECT_FALSE(fs::exists(dir_.path() / kReleaseSequenceFileName));
}

TEST_F(SignedNewsTest, AnythingTheReleaseDoesNotVouchForIsRefusedWithItsReason) {
    // The reason is a part of the expected message, not the whole of it.
    const struct {
        const char* label;
        const char* path;
        std::function<void(Publication&)> change;
        const char* reason;
    } cases[] = {
        {"a tampered page", "news/en.html",
         [](Publication& t) { t.Serve("news/en.html", std::string(kPage).replace(1, 1, "H")); }, "differs from"},
        {"a tampered picture", "news/poster.png",
         [](Publication& t) { t.Serve("news/poster.png", std::string(kPicture.size(), 'x')); }, "differs from"},
        {"a longer picture", "news/poster.png", [](Publication& t) { t.Serve("news/poster.png", kPicture + "more"); },
         "larger than"},
        {"a shorter page", "news/en.html", [](Publication& t) { t.Serve("news/en.html", "<p>"); }, "differs from"},
        {"a page out of reach", "news/en.html", [](Publication& t) { t.server_.files.erase(kServer + "news/en.html"); },
         "cannot fetch"},
        {"an unlisted picture", "news/other.png", [](Publication& t) { t.Serve("news/other.png", kPicture); },
         "not in the signed release"},
        {"a file listed in another role", "en/settings.xml", [](Publication&) {}, "no news page or picture"},
        {"a script listed as news", "news/app.js", [](Publication&) {}, "no news page or picture"},
        {"a picture listed in another role", "news/other-role.png", [](Publication&) {}, "not in the signed release"},
        {"a release signed with another key", "news/en.html",
         [](Publication& t) { t.Serve(kReleaseSignatureName, std::string(64, '\0')); },
         "not signed with this launcher's key"},
        {"a release of another server", "news/en.html",
         [](Publication& t) {
             // The changed manifest is signed again, so the refusal comes from the server address
             // and not from a bad signature.
             t.manifest_.server = "http://127.0.0.1:2/";
             t.Publish();
         },
         "was published for"},
        {"an expired release", "news/en.html",
         [](Publication& t) {
             t.manifest_.expires = *ParseUtcTime("2001-01-01T00:00:00Z");
             t.Publish();
         },
         "expired"},
        {"no release", "news/en.html", [](Publication& t) { t.server_.files.erase(kServer + kReleaseManifestName); },
         "cannot fetch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A publication per row keeps one row's damage out of the next.
        Publication fresh;
        c.change(fresh);
        SignedNews news = fresh.News();
        const std::string refusal = fresh.Refusal(news, c.path);
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    }
}

TEST_F(SignedNewsTest, APageChecksTheReleaseAfreshItsPicturesGoByThatRelease) {
    SignedNews news = News();
    news.Fetch("news/en.html");
    news.Fetch("news/poster.png");
    news.Fetch("news/poster.png");
    // One page and two pictures cost a single manifest request: the page made it and the pictures
    // reused its result.
    EXPECT_EQ(server_.Asked(kReleaseManifestName), 1u);

    // The next publication brings another picture: the next page load sees it.
    const std::string newer = "\x89PNG\r\n\x1a\n newer";
    manifest_.sequence = 6;
    manifest_.files[1] = Listed(ReleaseRole::kNews, "news/poster.png", newer);
    Serve("news/poster.png", newer);
    Publish();
    // Without a page load in between, the new picture is held against the old release. Its 14
    // bytes stay under the 16 listed there, so the message speaks of a difference and not of size.
    EXPECT_NE(Refusal(news, "news/poster.png").find("differs from"), std::string::npos);
    news.Fetch("news/en.html");
    EXPECT_EQ(news.Fetch("news/poster.png").bytes, newer);
    // The second request belongs to the second page load; the refused picture caused none.
    EXPECT_EQ(server_.Asked(kReleaseManifestName), 2u);
}

TEST(NewsContentType, PagesAndPicturesOnlyInAnyCase) {
    const struct {
        const char* path;
        const char* type;  // empty: none
    } cases[] = {
        {"news/en.html", "text/html"}, {"news/A.PNG", "image/png"}, {"news/p.jpg", "image/jpeg"},
        {"news/p.JPEG", "image/jpeg"}, {"news/p.gif", "image/gif"}, {"news/p.svg", "image/svg+xml"},
        {"news/p.webp", "image/webp"}, {"news/app.js", ""},         {"news/style.css", ""},
        {"news/page.htm", ""},         {"news.html/readme", ""},    {"news/noextension", ""},
    };
    // A path without a type becomes an empty string here. In "news.html/readme" the dot belongs to
    // the folder, so it gives no type.
    for (const auto& c : cases) {
        EXPECT_EQ(NewsContentType(c.path).value_or(""), c.type) << c.path;
    }
}

}  // namespace
}  // namespace launcher
