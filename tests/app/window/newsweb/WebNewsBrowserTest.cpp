// The engine module loaded as the window loads it, drawing pages from a
// server on 127.0.0.1: what it reports, what it asks, and what of a browser
// it never does (follow a refused link, open a window, reload, keep history
// or a cache).

#include <QAction>
#include <QApplication>
#include <QPluginLoader>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/news/NewsBrowser.h"
#include "support/TestHttpServer.h"

namespace launcher::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kPatience = 20000;  // ms for a page to load
// Long enough for a request the engine was about to make to reach the server.
constexpr int kQuietSpell = 1500;

// The page's two halves are links: a plain one on top, one asking for a new
// window below.
const char* const kLinksPage = R"(<!DOCTYPE html><html><body style="margin:0">
<a id="plain" href="/elsewhere" style="display:block;height:50vh;background:#0a0">elsewhere</a>
<a id="window" href="/popup" target="_blank" style="display:block;height:50vh;background:#00a">popup</a>
</body></html>)";

// The loader is static, so the module is loaded once and every test gets the same factory. If
// loading fails, instance() is null and so is the result, which SetUp checks.
NewsBrowserFactory* LoadedFactory() {
    static QPluginLoader loader(NEWS_WEB_MODULE);
    return qobject_cast<NewsBrowserFactory*>(loader.instance());
}

// What the engine reported, and the rule it was given.
struct Reports {
    std::vector<QUrl> asked, completed, failed, newWindows;
    std::function<bool(const QUrl&)> allow = [](const QUrl&) { return true; };

    NewsBrowserEvents Events() {
        NewsBrowserEvents events;
        // The lambdas hold the address of this object, so it must stay in place while a browser
        // uses it. The allow member is looked up at each question, so a rule set later also
        // applies.
        events.allowNavigation = [this](const QUrl& url) {
            asked.push_back(url);
            return allow(url);
        };
        events.navigationCompleted = [this](const QUrl& url) { completed.push_back(url); };
        events.navigationFailed = [this](const QUrl& url) { failed.push_back(url); };
        events.newWindowRequested = [this](const QUrl& url) { newWindows.push_back(url); };
        return events;
    }
    // Completed and failed loads count alike, so a wait on this number ends whichever way the load
    // went.
    std::size_t Ended() const { return completed.size() + failed.size(); }
};

class WebNewsBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so no test goes
        // on without a display or a factory.
        if (!qEnvironmentVariableIsSet("DISPLAY")) GTEST_SKIP() << "no display: run this test under xvfb-run";
        ASSERT_NE(LoadedFactory(), nullptr) << "the module does not load: " << NEWS_WEB_MODULE;
        server_.serveBytes("/news", "<html><body style=\"background:#c03\">news</body></html>", "text/html");
        server_.serveBytes("/links", kLinksPage, "text/html");
        server_.serveBytes("/elsewhere", "elsewhere", "text/html");
        server_.serveBytes("/popup", "popup", "text/html");
        server_.serveStatus("/missing", 404, "<html><body>not here</body></html>");
        server_.serveStatus("/broken", 500, "<html><body>broken</body></html>");
        // Kept going long enough for a test to start another load while this one is still under
        // way.
        server_.serveSlowly("/slow", std::string(4000, ' ') + "<html><body>late</body></html>", 4, 1000ms);
        // The size is fixed because the click points rest on it: at a height of 385 the two links
        // meet near y = 192.
        host_.setFixedSize(708, 385);
        host_.show();
    }

    // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well; the same goes for Load.
    void MakeBrowser() {
        QString whyNot;
        browser_ = LoadedFactory()->Create(&host_, reports_.Events(), &whyNot);
        ASSERT_TRUE(browser_) << whyNot.toStdString();
        browser_->Widget()->setGeometry(host_.rect());
        browser_->Widget()->show();
    }

    QUrl Url(const char* path) const { return QUrl(QString::fromStdString(server_.url(path))); }

    // Navigates and waits for the end of it to be reported.
    void Load(const QUrl& url) {
        // Counted before navigating, so ends of earlier loads are not taken for this one and an
        // end reported at once is not missed.
        const std::size_t before = reports_.Ended();
        browser_->Navigate(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.Ended() > before; }, kPatience))
            << url.toString().toStdString();
    }

    QWebEngineView* View() const { return qobject_cast<QWebEngineView*>(browser_->Widget()); }
    // A QWebEngineView passes its input to an inner widget, its focus proxy. Simulated clicks and
    // keys have to be sent there to reach the page.
    QWidget* KeyTarget() const { return View()->focusProxy() ? View()->focusProxy() : View(); }
    std::size_t Requests(const char* path) const { return server_.requestsFor(path).size(); }

    TestHttpServer server_;
    QWidget host_;
    Reports reports_;
    // Last of the members and so destroyed first, while the reports it calls, its parent widget
    // and the server still exist.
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
        // Emptied in place: the browser of the round before lives until MakeBrowser replaces it,
        // and its callbacks still point at this object.
        reports_ = {};
        ASSERT_NO_FATAL_FAILURE(MakeBrowser());
        ASSERT_NO_FATAL_FAILURE(Load(c.url));
        QTest::qWait(300);  // a second report would come now
        // Failed loads too are asked about exactly once, so an error page from the server or the
        // engine raises no question of its own.
        EXPECT_EQ(reports_.asked, std::vector<QUrl>{c.url});
        EXPECT_EQ(reports_.completed, c.loads ? std::vector<QUrl>{c.url} : std::vector<QUrl>{});
        EXPECT_EQ(reports_.failed, c.loads ? std::vector<QUrl>{} : std::vector<QUrl>{c.url});
    }
}

TEST_F(WebNewsBrowserTest, ARefusedNavigationIsNeitherMadeNorReported) {
    reports_.allow = [](const QUrl&) { return false; };
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    browser_->Navigate(Url("/news"));
    // Nothing is expected to happen, so there is no event to wait for; only time can show that no
    // request or report follows.
    QTest::qWait(kQuietSpell);
    EXPECT_EQ(reports_.asked, std::vector<QUrl>{Url("/news")});
    EXPECT_EQ(reports_.Ended(), 0u);
    EXPECT_EQ(Requests("/news"), 0u);
}

TEST_F(WebNewsBrowserTest, LinksAreAskedAboutAndNewWindowsOnlyReported) {
    const QUrl page = Url("/links");
    // Captured by value, because the rule is kept in reports_, which outlives the local variable.
    reports_.allow = [page](const QUrl& url) { return url == page; };
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    ASSERT_NO_FATAL_FAILURE(Load(page));
    ASSERT_EQ(reports_.completed, std::vector<QUrl>{page});
    QTest::qWait(500);  // drawn and ready for the mouse
    const int windowsBefore = QApplication::topLevelWidgets().size();

    // y = 90 falls in the upper link and y = 290, further down, in the lower one.
    QTest::mouseClick(KeyTarget(), Qt::LeftButton, {}, QPoint(300, 90));
    // The first question was about the page itself, so a second one means that the click reached
    // the link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.asked.size() == 2; }, kPatience));
    EXPECT_EQ(reports_.asked.back(), Url("/elsewhere"));

    QTest::mouseClick(KeyTarget(), Qt::LeftButton, {}, QPoint(300, 290));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports_.newWindows.empty(); }, kPatience));
    EXPECT_EQ(reports_.newWindows, std::vector<QUrl>{Url("/popup")});

    QTest::qWait(kQuietSpell);
    EXPECT_EQ(Requests("/elsewhere"), 0u);
    EXPECT_EQ(Requests("/popup"), 0u);
    EXPECT_EQ(reports_.asked.size(), 2u);  // the new window's address is not navigated to
    EXPECT_EQ(reports_.completed, std::vector<QUrl>{page});
    EXPECT_TRUE(reports_.failed.empty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    // The refused link and the popup must not change the address the view stands at.
    EXPECT_EQ(View()->url(), page);
}

TEST_F(WebNewsBrowserTest, ABuiltInPageIsAskedReportedUnderItsAddressAndDrawn) {
    const QUrl address("res://launcher/not-responding");
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    browser_->ShowBuiltInPage("<html><body style=\"background:#d01010\"></body></html>", address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.Ended() > 0; }, kPatience));
    EXPECT_EQ(reports_.asked, std::vector<QUrl>{address});
    // The page's content came as text, yet its end has to be reported under the address it was
    // given, since the receiver tells pages apart by address.
    EXPECT_EQ(reports_.completed, std::vector<QUrl>{address});
    EXPECT_TRUE(reports_.failed.empty());

    QTest::qWait(500);  // drawn by now
    // Taken from the screen and not from the widget, so it shows what the engine really drew.
    const QImage shown = host_.screen()->grabWindow(host_.winId()).toImage();
    int red = 0;
    for (int y = 0; y < shown.height(); y += 8) {
        for (int x = 0; x < shown.width(); x += 8) red += shown.pixelColor(x, y) == QColor(0xd0, 0x10, 0x10);
    }
    // Every eighth pixel each way is looked at. For 708 by 385 that is 89 * 49 = 4361 points, and
    // more than 88 * 48 * 9 / 10 = 3801 must be red. The tenth left over allows for edges.
    EXPECT_GT(red, (shown.width() / 8) * (shown.height() / 8) * 9 / 10);
}

TEST_F(WebNewsBrowserTest, ALoadGivenUpForANewerOneIsNotReported) {
    const QUrl address("res://launcher/searching");
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    browser_->Navigate(Url("/slow"));
    // The server has the request by now, so the built-in page replaces a load that is really under
    // way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Requests("/slow") == 1; }, kPatience));
    browser_->ShowBuiltInPage("<html><body></body></html>", address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports_.Ended() > 0; }, kPatience));
    // Leaves time for the abandoned load to report an end, which it must not do.
    QTest::qWait(kQuietSpell);
    EXPECT_EQ(reports_.asked, (std::vector<QUrl>{Url("/slow"), address}));
    EXPECT_EQ(reports_.completed, std::vector<QUrl>{address});
    EXPECT_TRUE(reports_.failed.empty());
}

TEST_F(WebNewsBrowserTest, NavigationsKeepNoHistoryNoCacheAndBrowserKeysAndActionsDoNothing) {
    ASSERT_NO_FATAL_FAILURE(MakeBrowser());
    ASSERT_NO_FATAL_FAILURE(Load(Url("/links")));
    ASSERT_NO_FATAL_FAILURE(Load(Url("/news")));
    ASSERT_NO_FATAL_FAILURE(Load(Url("/news")));
    EXPECT_EQ(Requests("/news"), 2u) << "a second load must not come from a cache";
    // Three loads have been made and there is still no page to go back to.
    EXPECT_FALSE(View()->history()->canGoBack());
    const QWebEngineProfile* profile = View()->page()->profile();
    EXPECT_TRUE(profile->isOffTheRecord());
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::NoCache);
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);

    QTest::qWait(500);
    View()->setFocus();
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_F5), QKeyCombination(Qt::ControlModifier, Qt::Key_R),
          QKeyCombination(Qt::Key_Backspace), QKeyCombination(Qt::AltModifier, Qt::Key_Left)}) {
        QTest::keyClick(KeyTarget(), key.key(), key.keyboardModifiers());
    }
    for (const auto action : {QWebEnginePage::Reload, QWebEnginePage::ReloadAndBypassCache, QWebEnginePage::Back,
                              QWebEnginePage::ViewSource}) {
        // The actions are triggered directly, without relying on a key or menu to reach them.
        View()->pageAction(action)->trigger();
    }
    QTest::qWait(kQuietSpell);
    // A reload would make a third request for /news, and going back a second one for /links. The
    // three questions counted below are those of the three loads above.
    EXPECT_EQ(Requests("/news"), 2u);
    EXPECT_EQ(Requests("/links"), 1u);
    EXPECT_EQ(reports_.asked.size(), 3u);
    EXPECT_EQ(View()->url(), Url("/news"));
}

TEST_F(WebNewsBrowserTest, AnEngineThatCannotStartGivesNothingAndSaysWhy) {
    const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
    // Qt WebEngine runs its pages in a helper program and looks for it at this path; with none
    // there the engine cannot start.
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    QString whyNot;
    std::unique_ptr<NewsBrowser> browser = LoadedFactory()->Create(&host_, reports_.Events(), &whyNot);
    // Put back before the checks, so later tests find the helper again whatever the outcome here.
    // An empty saved value is treated as not set.
    if (saved.isEmpty())
        qunsetenv("QTWEBENGINEPROCESS_PATH");
    else
        qputenv("QTWEBENGINEPROCESS_PATH", saved);
    EXPECT_FALSE(browser);
    EXPECT_TRUE(whyNot.contains("/nonexistent/QtWebEngineProcess")) << whyNot.toStdString();
}

}  // namespace
}  // namespace launcher::testing
