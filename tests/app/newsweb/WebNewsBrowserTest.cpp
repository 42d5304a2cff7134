// The engine module loaded as the window loads it, drawing pages from a
// server on 127.0.0.1: what it reports, what it asks, and what of a browser
// it never does (follow a refused link, open a window, reload, keep history
// or a cache, request anything of another origin, grant a permission, save
// a download, start as root without the switch).

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/newsweb/LiveNewsAddress.h"
#include "app/window/news/NewsBrowser.h"
#include "app/window/news/SignedNewsFiles.h"
#include "core/settings/LauncherSettings.h"
#include "support/RawSocketServer.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/TestRelease.h"

namespace launcher::testing {
namespace {

using namespace std::chrono_literals;

// The limit for waits that stop as soon as their condition holds, for requests, clicks and
// downloads as well as loads. A passing run rarely uses much of it, so a generous value costs time
// mainly when something is broken.
constexpr int kPatience = 20000;  // ms for a page to load
// Long enough for a request the engine was about to make to reach the server.
constexpr int kQuietSpell = 1500;

// The page's two halves are links: a plain one on top, one asking for a new
// window below.
const char* const kLinksPage = R"(<!DOCTYPE html><html><body style="margin:0">
<a id="plain" href="/elsewhere" style="display:block;height:50vh;background:#0a0">elsewhere</a>
<a id="window" href="/popup" target="_blank" style="display:block;height:50vh;background:#00a">popup</a>
</body></html>)";

// Everything a page may ask of a browser beyond showing itself, each asked
// by a script; `probes` holds each answer once it is in.
const char* const kAskingPage = R"(<!DOCTYPE html><html><body><textarea id="t"></textarea><script>
window.probes = {};
const note = (name) => (value) => { window.probes[name] = String(value); };
const fails = (name) => (error) => { window.probes[name] = 'refused ' + (error && error.name); };
Notification.requestPermission().then(note('notification'), fails('notification'));
navigator.geolocation.getCurrentPosition(() => note('geolocation')('granted'),
                                         (error) => note('geolocation')('refused ' + error.code));
navigator.mediaDevices.getUserMedia({audio: true, video: true}).then(() => note('media')('granted'),
                                                                     fails('media'));
navigator.clipboard.readText().then(note('clipboard'), fails('clipboard'));
document.getElementById('t').focus();
note('paste')(document.execCommand('paste') + ' ' + document.getElementById('t').value);
note('popup')(window.open('/popup') === null ? 'none' : 'opened');
navigator.serviceWorker.register('/worker.js').then(() => note('serviceworker')('registered'),
                                                    fails('serviceworker'));
navigator.storage.persist().then(note('persist'), fails('persist'));
</script></body></html>)";

// A picture of one flat colour, as PNG bytes.
std::string FlatPicture(QColor colour) {
    // The size equals that of `host_`, so the picture shown at its natural size from the top left
    // corner covers the whole view, and `Share` can expect nearly all its samples to match.
    QImage picture(708, 385, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the colour on the screen can be compared for equality with the one given
    // here.
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Gives null when the module cannot be loaded or its root object is no NewsBrowserFactory. `SetUp`
// turns that into a failure, so the tests themselves use the result unchecked.
NewsBrowserFactory* LoadedFactory() {
    // Static, so the module is loaded on the first call and the same factory serves every test of
    // the process.
    static QPluginLoader loader(NEWS_WEB_MODULE);
    return qobject_cast<NewsBrowserFactory*>(loader.instance());
}

// What the engine reported, and the rule it was given.
struct Reports {
    // `asked` holds refused addresses too; the other lists hold what came of a navigation or of a
    // link that wants a window.
    std::vector<QUrl> asked, completed, failed, newWindows;
    // Consulted anew at each question, so a test may replace it before or after the browser is
    // made.
    std::function<bool(const QUrl&)> allow = [](const QUrl&) { return true; };

    // The callbacks hold `this`, so a Reports must stay where it is and outlive any browser given
    // its events. Emptying it by assignment is fine, since the object keeps its address.
    NewsBrowserEvents Events() {
        NewsBrowserEvents events;
        events.allowNavigation = [this](const QUrl& url) {
            // Noted before the rule decides, so a refused navigation leaves a trace here and
            // nowhere else.
            asked.push_back(url);
            return allow(url);
        };
        events.navigationCompleted = [this](const QUrl& url) { completed.push_back(url); };
        events.navigationFailed = [this](const QUrl& url) { failed.push_back(url); };
        events.newWindowRequested = [this](const QUrl& url) { newWindows.push_back(url); };
        return events;
    }
    // Counts loads that finished either way. A refused navigation adds nothing, so a wait on this
    // number after one would run to its limit.
    std::size_t Ended() const { return completed.size() + failed.size(); }
};

// `SetUp` fills the server and shows an empty host window; each test then makes its browser with
// `MakeBrowser`, usually after setting `reports_.allow`. The browser's events gather in
// `reports_`, and the tests compare those with the requests `server_` received, the state of the
// engine's view and the pixels on the screen.
class WebNewsBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the module is touched, so a machine without a display skips the tests
        // instead of failing them. A skip in `SetUp` keeps the test's body from running.
        if (!qEnvironmentVariableIsSet("DISPLAY")) GTEST_SKIP() << "no display: run this test under xvfb-run";
        ASSERT_NE(LoadedFactory(), nullptr) << "the module does not load: " << NEWS_WEB_MODULE;
        server_.serveBytes("/news", "<html><body style=\"background:#c03\">news</body></html>", "text/html");
        server_.serveBytes("/links", kLinksPage, "text/html");
        server_.serveBytes("/elsewhere", "elsewhere", "text/html");
        server_.serveBytes("/popup", "popup", "text/html");
        server_.serveStatus("/missing", 404, "<html><body>not here</body></html>");
        server_.serveStatus("/broken", 500, "<html><body>broken</body></html>");
        server_.serveSlowly("/slow", std::string(4000, ' ') + "<html><body>late</body></html>", 4, 1000ms);
        // The fixed size makes mouse positions and pixel counts predictable: half of 385 is about
        // 192, so on the links page a click at y 90 hits the upper link and one at y 290 the
        // lower.
        host_.setFixedSize(708, 385);
        host_.show();
    }

    // The ASSERT returns only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop there too, rather than go on with a null `browser_`.
    void MakeBrowser() {
        QString whyNot;
        // When a test makes a second browser, the earlier one still exists during Create and is
        // destroyed by this assignment, so for a moment two engines' views share the host and the
        // same `reports_`.
        browser_ = LoadedFactory()->Create(&host_, reports_.Events(), &whyNot);
        ASSERT_TRUE(browser_) << whyNot.toStdString();
        browser_->Widget()->setGeometry(host_.rect());
        // A child added to a window that is already visible stays hidden until it is shown itself.
        browser_->Widget()->show();
    }

    QUrl Url(const char* path) const { return QUrl(QString::fromStdString(server_.url(path))); }

    // What the page's script left in `name`, once it is there.
    QJsonObject ScriptValue(const QString& name, const std::function<bool(const QJsonObject&)>& done) {
        QJsonObject value;
        // Asks the page again and again, since its promises settle at their own pace; each round
        // replaces `value` with the newest answer and lets `done` judge it.
        const bool came = QTest::qWaitFor(
            [&] {
                bool answered = false;
                // The value crosses from the page as JSON text. Before the script has set the
                // variable, `|| {}` yields an empty object, which `done` can simply turn down.
                View()->page()->runJavaScript("JSON.stringify(window." + name + " || {})", [&](const QVariant& result) {
                    value = QJsonDocument::fromJson(result.toString().toUtf8()).object();
                    answered = true;
                });
                // runJavaScript answers later through the event loop, so this inner wait keeps the
                // loop running until the callback has filled `value`.
                QTest::qWaitFor([&] { return answered; }, 2000);
                return done(value);
            },
            kPatience);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. On a
        // timeout the last answer is printed and returned, and the caller's checks then show which
        // entries are missing.
        EXPECT_TRUE(came) << QJsonDocument(value).toJson().toStdString();
        return value;
    }

    // Navigates and waits for the end of it to be reported.
    void Load(const QUrl& url) {
        // Taken before navigating, so the ends of earlier loads in the same browser do not satisfy
        // the wait.
        const std::size_t before = reports_.Ended();
        browser_->Navigate(url);
        // A failed load ends the wait just as a completed one does; the caller has to check which
        // it was. Use it only for addresses the rule allows, as a refused one reports no end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.Ended() > before; }, kPatience))
            << url.toString().toStdString();
    }

    // The tests look past the NewsBrowser interface here, to check the engine's own history,
    // profile, title and address.
    QWebEngineView* View() const { return qobject_cast<QWebEngineView*>(browser_->Widget()); }

    // The share of the view's pixels in `colour`, a few hundred ms after its
    // load (a grab right at the end of a load can still be blank).
    double Share(QColor colour) {
        QTest::qWait(500);
        // Taken from the screen, so it shows what really reached the display, the engine's drawing
        // included; the host window must therefore be visible.
        const QImage shown = host_.screen()->grabWindow(host_.winId()).toImage();
        int matching = 0, all = 0;
        for (int y = 0; y < shown.height(); y += 8) {
            // Every eighth pixel each way is enough for a flat colour: a 708 by 385 grab gives 89
            // times 49, or 4361 samples. The comparison is exact, so smoothed or scaled edges
            // count as not matching.
            for (int x = 0; x < shown.width(); x += 8, ++all) matching += shown.pixelColor(x, y) == colour;
        }
        // An empty grab counts as nothing matching, which also avoids dividing by zero.
        return all ? double(matching) / all : 0;
    }
    // QWebEngineView hands its input to an inner widget that it names as focus proxy; events sent
    // to the view itself would not reach the page.
    QWidget* KeyTarget() const { return View()->focusProxy() ? View()->focusProxy() : View(); }
    std::size_t Requests(const char* path) const { return server_.requestsFor(path).size(); }

    TestHttpServer server_;
    QWidget host_;
    Reports reports_;
    // Declared last and so destroyed first, while the host widget and the `reports_` its callbacks
    // write to still exist.
    std::unique_ptr<NewsBrowser> browser_;
};

TEST_F(WebNewsBrowserTest, EachLoadEndsOnceAsCompletedOrFailedUnderItsAddress) {
    const struct {
        QUrl url;
        bool loads;
    } cases[] = {
        {Url("/news"), true},
        {Url("/missing"), false},  // an error page from the server is no news page
        {Url("/broken"), false},
        {QUrl(QString::fromStdString(ClosedPortUrl("/news"))), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        // Clears the lists and brings back the rule that allows everything, so each case starts
        // from nothing.
        reports_ = {};
        ASSERT_NO_FATAL_FAILURE(MakeBrowser());
        ASSERT_NO_FATAL_FAILURE(Load(c.url));
        QTest::qWait(300);  // a second report would come now
        // Whole lists are compared, so a repeated question, a second report or a report under
        // another address fails as surely as a missing one.
        EXPECT_EQ(reports_.asked, std::vector<QUrl>{c.url});
        EXPECT_EQ(reports_.completed, c.loads ? std::vector<QUrl>{c.url} : std::vector<QUrl>{});
        EXPECT_EQ(reports_.failed, c.loads ? std::vector<QUrl>{} : std::vector<QUrl>{c.url});
    }
}

TEST_F(WebNewsBrowserTest, ARefusedNavigationIsNeitherMadeNorReported) {
    // Works although the browser is made afterwards without being told: the event calls whatever
    // `allow` holds at that moment.
    reports_.allow = [](const QUrl&) { return false; };
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    browser_->Navigate(Url("/news"));
    // No end is expected, so there is nothing to wait for, and `Load` would fail here. The fixed
    // spell gives a wrongly made request time to show up.
    QTest::qWait(kQuietSpell);
    EXPECT_EQ(reports_.asked, std::vector<QUrl>{Url("/news")});
    EXPECT_EQ(reports_.Ended(), 0u);
    EXPECT_EQ(Requests("/news"), 0u);
}

TEST_F(WebNewsBrowserTest, LinksAreAskedAboutAndNewWindowsOnlyReported) {
    const QUrl page = Url("/links");
    // Only the first page may load. Both links are refused, so any later load or request would be
    // the engine acting against the rule.
    reports_.allow = [page](const QUrl& url) { return url == page; };
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    ASSERT_NO_FATAL_FAILURE(Load(page));
    ASSERT_EQ(reports_.completed, std::vector<QUrl>{page});
    QTest::qWait(500);  // drawn and ready for the mouse
    // Counted after the page is up, so a window the engine opens for the second link would change
    // the number.
    const int windowsBefore = QApplication::topLevelWidgets().size();

    QTest::mouseClick(KeyTarget(), Qt::LeftButton, {}, QPoint(300, 90));
    // The first entry is the page itself, the second the link just clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.asked.size() == 2; }, kPatience));
    EXPECT_EQ(reports_.asked.back(), Url("/elsewhere"));

    QTest::mouseClick(KeyTarget(), Qt::LeftButton, {}, QPoint(300, 290));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports_.newWindows.empty(); }, kPatience));
    EXPECT_EQ(reports_.newWindows, std::vector<QUrl>{Url("/popup")});

    // Everything below checks that something did not happen, which means little until the engine
    // has had time to do it.
    QTest::qWait(kQuietSpell);
    EXPECT_EQ(Requests("/elsewhere"), 0u);
    EXPECT_EQ(Requests("/popup"), 0u);
    EXPECT_EQ(reports_.asked.size(), 2u);  // the new window's address is not navigated to
    EXPECT_EQ(reports_.completed, std::vector<QUrl>{page});
    EXPECT_TRUE(reports_.failed.empty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    // The view keeps its own form of the address, as LiveAddress gives it, while the reports use
    // the plain one. Still being at `page` shows that neither click moved the view.
    EXPECT_EQ(View()->url(), newsweb::LiveAddress(page));
}

// A link that writes out a web address the view allows is asked about once,
// under that address, and loads as the view's own navigations do: through
// the launcher, not the engine's own network.
TEST_F(WebNewsBrowserTest, AnAllowedLinkToAWebAddressIsAskedOnceAndLoads) {
    // The link fills the whole view, so the click below need not aim, and it carries the server's
    // full address rather than a path, unlike the links of kLinksPage.
    const std::string page = "<html><body style=\"margin:0\"><a href=\"" + server_.url("/news") +
                             "\" style=\"display:block;height:100vh\">news</a></body></html>";
    server_.serveBytes("/absolute", page, "text/html");
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    ASSERT_NO_FATAL_FAILURE(Load(Url("/absolute")));
    QTest::qWait(500);  // drawn and ready for the mouse
    QTest::mouseClick(KeyTarget(), Qt::LeftButton, {}, QPoint(300, 90));
    // Two ends: the page that holds the link, then the page the link leads to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.Ended() == 2; }, kPatience));
    // Were the link asked about once as written and again under the view's own form of the
    // address, a third entry would appear here.
    EXPECT_EQ(reports_.asked, (std::vector<QUrl>{Url("/absolute"), Url("/news")}));
    EXPECT_EQ(reports_.completed, (std::vector<QUrl>{Url("/absolute"), Url("/news")}));
    EXPECT_EQ(Requests("/news"), 1u);
}

TEST_F(WebNewsBrowserTest, ABuiltInPageIsAskedReportedUnderItsAddressAndDrawn) {
    const QUrl address("res://launcher/not-responding");
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    browser_->ShowBuiltInPage("<html><body style=\"background:#d01010\"></body></html>", address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.Ended() > 0; }, kPatience));
    // A page handed over as text passes the same rule as one from the network and can be refused
    // like it.
    EXPECT_EQ(reports_.asked, std::vector<QUrl>{address});
    EXPECT_EQ(reports_.completed, std::vector<QUrl>{address});
    EXPECT_TRUE(reports_.failed.empty());

    QTest::qWait(500);  // drawn by now
    const QImage shown = host_.screen()->grabWindow(host_.winId()).toImage();
    int red = 0;
    for (int y = 0; y < shown.height(); y += 8) {
        for (int x = 0; x < shown.width(); x += 8) red += shown.pixelColor(x, y) == QColor(0xd0, 0x10, 0x10);
    }
    // The threshold rounds down: 88 times 48 is 4224, nine tenths of that is 3801, against 4361
    // samples taken. An empty grab compares 0 with 0 and fails, as it should.
    EXPECT_GT(red, (shown.width() / 8) * (shown.height() / 8) * 9 / 10);
}

TEST_F(WebNewsBrowserTest, ALoadGivenUpForANewerOneIsNotReported) {
    const QUrl address("res://launcher/searching");
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    browser_->Navigate(Url("/slow"));
    // The server must have the request before the load is given up; otherwise the newer page might
    // replace a navigation that had not really begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Requests("/slow") == 1; }, kPatience));
    browser_->ShowBuiltInPage("<html><body></body></html>", address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.Ended() > 0; }, kPatience));
    // Leaves time for a late report about the abandoned load, which must count neither as
    // completed nor as failed.
    QTest::qWait(kQuietSpell);
    // Both were asked about, because the rule is consulted at the start of a load, before it is
    // known whether the load will be overtaken.
    EXPECT_EQ(reports_.asked, (std::vector<QUrl>{Url("/slow"), address}));
    EXPECT_EQ(reports_.completed, std::vector<QUrl>{address});
    EXPECT_TRUE(reports_.failed.empty());
}

TEST_F(WebNewsBrowserTest, NavigationsKeepNoHistoryNoCacheAndBrowserKeysAndActionsDoNothing) {
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    ASSERT_NO_FATAL_FAILURE(Load(Url("/links")));
    ASSERT_NO_FATAL_FAILURE(Load(Url("/news")));
    // The same address a second time in a row: the case where a cache would most readily answer in
    // the server's place.
    ASSERT_NO_FATAL_FAILURE(Load(Url("/news")));
    EXPECT_EQ(Requests("/news"), 2u) << "a second load must not come from a cache";
    // After three loads a browser would normally have two pages to go back to.
    EXPECT_FALSE(View()->history()->canGoBack());
    const QWebEngineProfile* profile = View()->page()->profile();
    EXPECT_TRUE(profile->isOffTheRecord());
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::NoCache);
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);

    QTest::qWait(500);
    View()->setFocus();
    // The usual keys for reloading and going back, sent where the page would receive them.
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_F5), QKeyCombination(Qt::ControlModifier, Qt::Key_R),
          QKeyCombination(Qt::Key_Backspace), QKeyCombination(Qt::AltModifier, Qt::Key_Left)}) {
        QTest::keyClick(KeyTarget(), key.key(), key.keyboardModifiers());
    }
    // Triggered directly, so the actions are shown to be without effect even if something other
    // than these keys or a menu reached them.
    for (const auto action : {QWebEnginePage::Reload, QWebEnginePage::ReloadAndBypassCache, QWebEnginePage::Back,
                              QWebEnginePage::ViewSource}) {
        View()->pageAction(action)->trigger();
    }
    QTest::qWait(kQuietSpell);
    // The counts from before the keys and actions still stand. A reload would have made the first
    // 3, and going back would have made the count for the links page 2.
    EXPECT_EQ(Requests("/news"), 2u);
    EXPECT_EQ(Requests("/links"), 1u);
    // One question for each of the three loads above; the keys and actions did not even raise one.
    EXPECT_EQ(reports_.asked.size(), 3u);
    EXPECT_EQ(View()->url(), newsweb::LiveAddress(Url("/news")));
}

TEST_F(WebNewsBrowserTest, ScriptsRunOnlyWhenTheRulesSwitchThemOn) {
    server_.serveBytes("/scripted", "<html><body><script>document.title = 'ran';</script></body></html>", "text/html");
    for (const bool javaScript : {false, true}) {
        SCOPED_TRACE(javaScript);
        reports_ = {};
        ASSERT_NO_FATAL_FAILURE(MakeBrowser());
        // The rules are given after the browser is made and before its first load, so they are in
        // force when the page's script would run.
        browser_->UseRules({javaScript, {}});
        ASSERT_NO_FATAL_FAILURE(Load(Url("/scripted")));
        // The title reaches the view separately from the end of the load, so it is given a moment.
        QTest::qWait(300);
        // Checks both directions: the title must be "ran" with scripts on and must not be with
        // them off.
        EXPECT_EQ(View()->page()->title() == "ran", javaScript) << View()->page()->title().toStdString();
    }
}

TEST_F(WebNewsBrowserTest, NothingOfAnotherOriginIsEverRequested) {
    // Another port of the same address is another origin.
    TestHttpServer other;
    // The other server really answers these paths, so a request that slipped through would succeed
    // and be recorded.
    for (const char* path : {"/frame", "/script.js", "/picture.png", "/style.css", "/fetched"}) {
        other.serveBytes(path, "x", "text/plain");
    }
    // Only the request for this picture is counted, so its bytes need not form a whole image.
    server_.serveBytes("/own.png", std::string("\x89PNG"), "image/png");
    const std::string page = "<html><head><link rel=\"stylesheet\" href=\"" + other.url("/style.css") +
                             "\"><script src=\"" + other.url("/script.js") + "\"></script></head><body><iframe src=\"" +
                             other.url("/frame") + "\"></iframe><img src=\"" + other.url("/picture.png") +
                             "\"><img src=\"/own.png\"><script>fetch('" + other.url("/fetched") +
                             "').catch(() => {});</script></body></html>";
    server_.serveBytes("/mixed", page, "text/html");
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    // Scripts are on, so that the fetch and the foreign script are truly attempted and not left
    // out for lack of scripting.
    browser_->UseRules({true, {}});
    ASSERT_NO_FATAL_FAILURE(Load(Url("/mixed")));
    QTest::qWait(kQuietSpell);
    // Without this the test would also pass if the engine loaded no parts of the page at all.
    EXPECT_EQ(Requests("/own.png"), 1u) << "the page's own picture loads";
    // The message is built only when the check fails, so `front()` is never called on an empty
    // list.
    EXPECT_TRUE(other.requests().empty()) << other.requests().front().path;
}

// A live page's server that sends its parts elsewhere: the picture, style
// sheet, script and film it answers with a redirect to another origin are
// refused before anything reaches that origin, with scripts off or on, while
// its own picture (behind a redirect of its own origin, with a query) loads.
TEST_F(WebNewsBrowserTest, ARedirectToAnotherOriginIsRefusedBeforeItIsFollowed) {
    // Counts connections rather than requests, so even an address that was only connected to, with
    // nothing asked, is noticed.
    RawSocketServer other({.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"});
    const char* const elsewhere[] = {"/picture.png", "/style.css", "/script.js", "/film.webm"};
    for (const char* path : elsewhere) {
        server_.server().Get(path, [&other, path](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(other.url(path), 302);
        });
    }
    const QColor green(0x00, 0xc0, 0x60);
    server_.serveBytes("/own.png", FlatPicture(green), "image/png");
    // The target comes from the query, as in `moved.png?to=/own.png`, so the picture arrives only
    // if the query survives the way through the launcher and the redirect is followed.
    server_.server().Get("/moved.png", [](const httplib::Request& request, httplib::Response& response) {
        response.set_redirect(request.get_param_value("to"), 302);
    });
    server_.serveBytes("/redirecting", R"(<html><head><link rel="stylesheet" href="/style.css">
<script src="/script.js"></script></head><body style="margin:0;background:#000">
<img src="moved.png?to=/own.png" style="display:block"><img src="/picture.png" width="1">
<video src="/film.webm" preload="auto" width="1"></video></body></html>)",
                       "text/html; charset=utf-8");
    for (const bool javaScript : {false, true}) {
        SCOPED_TRACE(javaScript);
        reports_ = {};
        ASSERT_NO_FATAL_FAILURE(MakeBrowser());
        browser_->UseRules({javaScript, {}});
        // Both passes use the same two servers, so what the first pass left behind is subtracted.
        const std::size_t ownBefore = Requests("/own.png");
        const int connectionsBefore = other.connections();
        ASSERT_NO_FATAL_FAILURE(Load(Url("/redirecting")));
        EXPECT_EQ(reports_.completed, std::vector<QUrl>{Url("/redirecting")});
        for (const char* path : elsewhere) {
            // A page without scripts has no use for its script.
            if (!javaScript && path == std::string_view("/script.js")) continue;
            // The page's own server must have been asked for the part, and so have answered with
            // the redirect, before the absence of connections elsewhere says anything.
            EXPECT_TRUE(QTest::qWaitFor([&] { return Requests(path) > 0; }, kPatience)) << path;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return Requests("/own.png") > ownBefore; }, kPatience));
        QTest::qWait(kQuietSpell);
        EXPECT_EQ(other.connections(), connectionsBefore);
        // The page's background is black, so green in quantity can come only from its own picture.
        EXPECT_GT(Share(green), 0.9) << "the page's own picture is drawn";
    }
}

// A live page that names its parts by full web addresses, as pages written
// for the web do: its picture, style sheet and script of its own origin are
// fetched through the launcher and drawn or run, while those of another
// origin (another port of the same address) are never connected to, with
// scripts off or on.
TEST_F(WebNewsBrowserTest, FullAddressesOfThePagesOwnOriginLoadAndOthersDoNot) {
    RawSocketServer other({.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"});
    const QColor green(0x00, 0xc0, 0x60);
    server_.serveBytes("/full.png", FlatPicture(green), "image/png");
    server_.serveBytes("/full.css", "body { margin: 0; background: #000 }", "text/css");
    // Changes the title when it runs, which the test reads back to tell whether the script was
    // both fetched and allowed to run.
    server_.serveBytes("/full.js", "document.title = 'ran';", "text/javascript");
    server_.serveBytes("/full", "<html><head><link rel=\"stylesheet\" href=\"" + server_.url("/full.css") +
                                    "\"><script src=\"" + server_.url("/full.js") +
                                    "\"></script></head><body><img src=\"" + server_.url("/full.png") +
                                    "\" style=\"display:block\"><img src=\"" + other.url("/picture.png") +
                                    "\" width=\"1\"><link rel=\"stylesheet\" href=\"" + other.url("/style.css") +
                                    "\"></body></html>",
                       "text/html; charset=utf-8");
    for (const bool javaScript : {false, true}) {
        SCOPED_TRACE(javaScript);
        reports_ = {};
        ASSERT_NO_FATAL_FAILURE(MakeBrowser());
        browser_->UseRules({javaScript, {}});
        const std::size_t pictureBefore = Requests("/full.png");
        const std::size_t styleBefore = Requests("/full.css");
        ASSERT_NO_FATAL_FAILURE(Load(Url("/full")));
        EXPECT_EQ(reports_.completed, std::vector<QUrl>{Url("/full")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return Requests("/full.png") > pictureBefore; }, kPatience));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Requests("/full.css") > styleBefore; }, kPatience));
        QTest::qWait(kQuietSpell);
        EXPECT_GT(Share(green), 0.9) << "the picture named by its full address of the page's origin is drawn";
        EXPECT_EQ(View()->page()->title() == "ran", javaScript) << View()->page()->title().toStdString();
        // Compared with zero, not with an earlier count: across both passes nothing may connect
        // there.
        EXPECT_EQ(other.connections(), 0);
    }
}

// The studio's page and picture as its signed release lists them, fetched
// and checked by the launcher's own code: shown when they match, refused
// when either was changed on the server, and nothing of another origin.
TEST_F(WebNewsBrowserTest, SignedNewsIsShownOnlyAsTheReleaseListsIt) {
    testing::TempDir folder;
    // The settings belong to the whole process, so the test points them at a folder of its own and
    // resets them at its end.
    UpdateSettings([&](LauncherSettings& values) { values.programFolder = folder.path(); });
    TestHttpServer other;
    other.serveBytes("/elsewhere.png", FlatPicture(Qt::blue), "image/png");
    const QColor green(0x00, 0xc0, 0x60);
    const std::string picture = FlatPicture(green);
    // The page names one picture at another origin and one beside itself; relative to
    // news/en.html, poster.png becomes news/poster.png, the name the release lists.
    const std::string page = "<html><body style=\"margin:0;background:#000\"><img src=\"" +
                             other.url("/elsewhere.png") + "\" width=\"1\"><img src=\"poster.png\"></body></html>";
    const QUrl address("launcher-news://release/news/en.html");
    const struct {
        const char* label;
        std::string servedPage, servedPicture;
        bool pageLoads;
        bool pictureShown;
    } cases[] = {
        {"as published", page, picture, true, true},
        {"a tampered page", page + " ", picture, false, false},
        {"a tampered picture", page, FlatPicture(Qt::red), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TestHttpServer update;
        testing::TestRelease release(update);
        // The release always lists the genuine page and picture, while the server hands out what
        // the case says, so any difference lies between the list and the delivery. The page
        // changed by one trailing space would look the same on the screen, yet must be refused.
        release.List(ReleaseRole::kNews, "news/en.html", page);
        release.List(ReleaseRole::kNews, "news/poster.png", picture);
        update.serveBytes("/news/en.html", c.servedPage, "text/html");
        update.serveBytes("/news/poster.png", c.servedPicture, "image/png");
        release.Publish();
        reports_ = {};
        ASSERT_NO_FATAL_FAILURE(MakeBrowser());
        browser_->UseRules({false, SignedNewsFiles(QString::fromStdString(update.url("/")), BuiltInReleaseIdentity())});
        ASSERT_NO_FATAL_FAILURE(Load(address));
        EXPECT_EQ(reports_.completed.size(), c.pageLoads ? 1u : 0u);
        EXPECT_EQ(reports_.failed.size(), c.pageLoads ? 0u : 1u);
        // With the page refused there is nothing that could ask for the picture, so its checks are
        // left out.
        if (c.pageLoads) {
            // The altered picture is fetched like the genuine one; the refusal can only follow
            // once its bytes are there to compare with the list.
            ASSERT_TRUE(QTest::qWaitFor([&] { return update.requestsFor("/news/poster.png").size() == 1; }, kPatience));
            EXPECT_EQ(Share(green) > 0.9, c.pictureShown);
        }
        EXPECT_TRUE(other.requests().empty());
    }
    ResetSettingsForTesting();
}

TEST_F(WebNewsBrowserTest, InlineAndLocalAddressesAreRefusedByTheRulesAfterABuiltInPage) {
    const QUrl address("res://launcher/searching");
    // Allows the built-in address alone, so both addresses tried next must be turned down by this
    // rule, and only if they are put to it.
    reports_.allow = [address](const QUrl& url) { return url == address; };
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    browser_->ShowBuiltInPage("<html><body></body></html>", address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.Ended() > 0; }, kPatience));
    const QUrl inline_("data:text/html;base64,PHRpdGxlPnJhbjwvdGl0bGU+");  // <title>ran</title>
    const QUrl local("file:///etc/hostname");
    // One at a time: a load the engine gives up for the next is never asked about.
    for (const QUrl& url : {inline_, local}) {
        // Each address is awaited by the growth of the list, since the built-in page has already
        // put one entry there.
        const std::size_t before = reports_.asked.size();
        browser_->Navigate(url);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reports_.asked.size() > before; }, kPatience));
    }
    browser_->Navigate(QUrl("javascript:document.title='ran'"));
    QTest::qWait(kQuietSpell);
    // Each was asked about under its own address, not passed off as ours;
    // a script address is never loaded at all.
    std::vector<std::string> asked;
    // Turned into strings so that a mismatch prints readable addresses.
    for (const QUrl& url : reports_.asked) asked.push_back(url.toString().toStdString());
    EXPECT_EQ(asked, (std::vector<std::string>{address.toString().toStdString(), inline_.toString().toStdString(),
                                               local.toString().toStdString()}));
    EXPECT_EQ(reports_.completed, std::vector<QUrl>{address});
    // Would be "ran" if either the inline page or the script address had taken effect, as both set
    // that title.
    EXPECT_NE(View()->page()->title(), "ran");
}

TEST_F(WebNewsBrowserTest, EveryPermissionAndBrowserFeatureIsDenied) {
    server_.serveBytes("/asking", kAskingPage, "text/html");
    server_.serveBytes("/worker.js", "self.onfetch = () => {};", "text/javascript");
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    browser_->UseRules({true, {}});
    // A known text on the clipboard, so that reading or pasting it would visibly change the
    // answers below. The `paste` probe joins the command's result and the text area's content,
    // hence "false " with nothing after the space.
    QApplication::clipboard()->setText("from the player's clipboard");
    ASSERT_NO_FATAL_FAILURE(Load(Url("/asking")));
    // The page makes eight probes, each under its own name, so eight entries mean that all have
    // been answered.
    const QJsonObject probes = ScriptValue("probes", [](const QJsonObject& value) { return value.size() >= 8; });
    const struct {
        const char* probe;
        const char* answer;
    } expected[] = {
        {"notification", "denied"},
        {"geolocation", "refused 1"},  // PERMISSION_DENIED
        {"media", "refused NotAllowedError"},
        {"clipboard", "refused NotAllowedError"},
        {"paste", "false "},
        {"popup", "none"},
        {"serviceworker", "refused TypeError"},
        {"persist", "false"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(probes.value(e.probe).toString().toStdString(), e.answer) << e.probe;
    }
    // The script being told that no window opened is not enough; the address must not have been
    // fetched either.
    EXPECT_EQ(Requests("/popup"), 0u);
    EXPECT_EQ(Requests("/worker.js"), 0u);
    EXPECT_TRUE(View()->page()->profile()->isOffTheRecord());
}

TEST_F(WebNewsBrowserTest, ADownloadIsCancelledBeforeAnythingIsSaved) {
    server_.serveBytes("/file.bin", std::string(100000, 'x'), "application/octet-stream");
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    std::vector<QWebEngineDownloadRequest::DownloadState> states;
    // Connected once the browser exists. Qt calls slots in the order they were connected, so this
    // one records the state a download was left in by any handler set up while the browser was
    // made.
    QObject::connect(View()->page()->profile(), &QWebEngineProfile::downloadRequested, &host_,
                     [&states](QWebEngineDownloadRequest* download) { states.push_back(download->state()); });
    // Not `Load`, as what is awaited here is the download and not the end of a page.
    browser_->Navigate(Url("/file.bin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !states.empty(); }, kPatience));
    // The list must hold exactly one entry, so a second download would fail the test as well.
    EXPECT_EQ(states, std::vector{QWebEngineDownloadRequest::DownloadCancelled});
}

TEST_F(WebNewsBrowserTest, AsRootTheEngineStartsOnlyWithTheSwitch) {
    if (::geteuid() != 0) GTEST_SKIP() << "only as root does the engine need its sandbox off";
    const QByteArray saved = qgetenv("LAUNCHER_NEWS_ENGINE_NO_SANDBOX");
    // Create has to look at the variable on each call for this to work, since the module may have
    // been loaded long before.
    qunsetenv("LAUNCHER_NEWS_ENGINE_NO_SANDBOX");
    QString whyNot;
    std::unique_ptr<NewsBrowser> browser = LoadedFactory()->Create(&host_, reports_.Events(), &whyNot);
    // Put back before the checks, so their outcome has no bearing on the environment of the tests
    // that follow.
    qputenv("LAUNCHER_NEWS_ENGINE_NO_SANDBOX", saved);
    EXPECT_FALSE(browser);
    // The message must name the cause, the feature concerned and the exact setting that helps, so
    // a player can act on it.
    EXPECT_TRUE(whyNot.contains("runs as root") && whyNot.contains("sandbox") &&
                whyNot.contains("LAUNCHER_NEWS_ENGINE_NO_SANDBOX=1"))
        << whyNot.toStdString();
}

TEST_F(WebNewsBrowserTest, AnEngineThatCannotStartGivesNothingAndSaysWhy) {
    const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
    // A path that does not exist stands for an installation whose engine process is missing.
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    QString whyNot;
    std::unique_ptr<NewsBrowser> browser = LoadedFactory()->Create(&host_, reports_.Events(), &whyNot);
    // qgetenv gives an empty array for an unset variable, which is then removed again rather than
    // left defined with an empty value.
    if (saved.isEmpty())
        qunsetenv("QTWEBENGINEPROCESS_PATH");
    else
        qputenv("QTWEBENGINEPROCESS_PATH", saved);
    EXPECT_FALSE(browser);
    // Naming the path tried tells the reader which file to look for.
    EXPECT_TRUE(whyNot.contains("/nonexistent/QtWebEngineProcess")) << whyNot.toStdString();
}

}  // namespace
}  // namespace launcher::testing
