/*
 * Drives a NewsView from both of its sides: the hooks it uses to read settings and reach the
 * outside, and the browser it steers. Outside supplies the hooks and records their calls;
 * FakeBrowser records navigations and rules and lets a test fire the browser's events by hand. A
 * test reports that a page completed, failed or asked for a window, then looks at the overlay, the
 * loaded addresses and the errors. The last cases run the same paths with the FallbackNewsBrowser
 * and inside a MainWindow.
 */
#include <QCoreApplication>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/MainWindow.h"
#include "app/window/MessageHub.h"
#include "app/window/news/BuiltInPages.h"
#include "app/window/news/FallbackNewsBrowser.h"
#include "app/window/news/GifAnimation.h"
#include "app/window/news/NewsNavigation.h"
#include "app/window/news/NewsOverlay.h"
#include "app/window/news/NewsView.h"
#include "core/settings/LauncherSettings.h"
#include "support/EnvironmentScope.h"

namespace launcher {
namespace {

const QString kNews = "http://127.0.0.1:8080/news.html?lang=ru#news_title";

// A browser that asks the view before each navigation, as an engine does,
// and leaves the rest of the page's life to the test.
class FakeBrowser : public NewsBrowser {
public:
    FakeBrowser(QWidget* parent, NewsBrowserEvents reports) : events(std::move(reports)), widget(new QWidget(parent)) {}
    // The widget also has a Qt parent. Deleting it here takes it off the parent's list of
    // children, so the browser has to go before that parent does.
    ~FakeBrowser() override { delete widget; }

    QWidget* Widget() override { return widget; }
    void Navigate(const QUrl& url) override {
        // Only an address the view allowed is recorded, and no completion follows by itself: the
        // test fires navigationCompleted or navigationFailed when it wants one.
        if (events.allowNavigation(url)) loaded.push_back(url);
    }
    void UseRules(NewsPageRules given) override { rules.push_back(std::move(given)); }
    void ShowBuiltInPage(const QString& html, const QUrl& address) override {
        // Built-in pages pass the same question, so a rule that refused res addresses would show
        // up here as a page that was never loaded.
        if (events.allowNavigation(address)) {
            loaded.push_back(address);
            lastPage = html;
        }
    }
    // A link, a script or a redirect inside the page.
    bool PageNavigates(const QUrl& url) { return events.allowNavigation(url); }

    NewsBrowserEvents events;
    QWidget* widget;
    // Allowed addresses in the order they were asked for, built-in pages included. PageNavigates
    // adds nothing here, as it only returns the view's answer.
    std::vector<QUrl> loaded;
    std::vector<NewsPageRules> rules;
    QString lastPage;
};

// The outside world as the view sees it through its hooks. The lambdas capture this, so the object
// must outlive the view and stay where it is. The URL and settings are read at each call, which
// lets a test change them after the view is built.
struct Outside {
    QString newsUrl = kNews;
    // A live page on 127.0.0.1, as the tests serve one.
    news::NewsSettings settings{"", true, false};
    std::vector<QString> signedServers;
    std::vector<QUrl> opened;
    std::vector<QString> errors;

    NewsViewHooks Hooks() {
        NewsViewHooks hooks;
        hooks.newsUrl = [this] { return newsUrl; };
        hooks.newsSettings = [this] { return settings; };
        hooks.signedFiles = [this](const QString& server) {
            signedServers.push_back(server);
            // The file's bytes repeat the path asked for, so a test can tell that the function it
            // got back is this one and was given the right path.
            return [](const QString& path) { return NewsFile{"<p>" + path.toUtf8() + "</p>", "text/html", {}}; };
        };
        hooks.openInDefaultBrowser = [this](const QUrl& url) { opened.push_back(url); };
        hooks.showError = [this](QWidget*, const QString& text) { errors.push_back(text); };
        return hooks;
    }
};

// Puts a FakeBrowser into the view and returns a plain pointer to it. The view owns the browser,
// so the pointer is good until the view takes another one or is destroyed; it is null if the
// factory was not called.
FakeBrowser* UseFake(NewsView& view) {
    FakeBrowser* fake = nullptr;
    QString whyNot;
    view.UseBrowser(
        [&fake](QWidget* parent, NewsBrowserEvents events, QString*) {
            auto browser = std::make_unique<FakeBrowser>(parent, std::move(events));
            fake = browser.get();
            return browser;
        },
        &whyNot);
    return fake;
}

QUrl PageAddress(news::BuiltInPage page) { return news::MakeBuiltInPage(page).address; }

class NewsViewTest : public ::testing::Test {
protected:
    NewsViewTest() : view(outside.Hooks(), &window) {
        view.LayoutOverlay();
        fake = UseFake(view);
    }
    // The window is never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the overlay would be seen if the window were.
    bool OverlayShown() const { return view.Overlay()->isVisibleTo(&window); }

    // The order of these members matters: the view is built from the hooks and the window, and is
    // destroyed before both.
    Outside outside;
    QWidget window;
    NewsView view;
    FakeBrowser* fake = nullptr;
};

TEST_F(NewsViewTest, OverlayCoversTheViewFromTheNewsLoadUntilItCompletes) {
    ASSERT_NE(fake, nullptr);
    // The new browser got our searching page, then the news page.
    EXPECT_EQ(fake->loaded, std::vector<QUrl>({PageAddress(news::BuiltInPage::kSearching), QUrl(kNews)}));
    EXPECT_EQ(view.Overlay()->geometry(), QRect(QPoint(0, 0), NewsView::kPlace.size()));
    // The 76 by 76 picture is centred using whole numbers: 708 / 2 - 38 = 316 and 385 / 2 - 38 =
    // 192 - 38 = 154.
    EXPECT_EQ(view.Overlay()->Animation()->geometry(), QRect(708 / 2 - 38, 385 / 2 - 38, 76, 76));
    EXPECT_TRUE(OverlayShown());

    // Our own pages and other addresses do not take it away; the news page
    // reported in other letters does.
    fake->events.navigationCompleted(PageAddress(news::BuiltInPage::kSearching));
    EXPECT_TRUE(OverlayShown());
    fake->events.navigationCompleted(QUrl("http://127.0.0.1:8080/other.html"));
    EXPECT_TRUE(OverlayShown());
    // QUrl lowers scheme and host again, but /NEWS.HTML?LANG=RU#NEWS_TITLE stays in capitals and
    // still has to count as the news page.
    fake->events.navigationCompleted(QUrl(kNews.toUpper()));
    EXPECT_FALSE(OverlayShown());

    // The next layout pass loads the news again, covered again.
    view.LayoutPass();
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(fake->loaded.back(), QUrl(kNews));
}

TEST_F(NewsViewTest, LinksInsideThePageGoNowhere) {
    // Completing the news first takes the overlay away, so the check below shows that a refused
    // link does not bring it back.
    fake->events.navigationCompleted(QUrl(kNews));
    const size_t loadsBefore = fake->loaded.size();
    EXPECT_FALSE(fake->PageNavigates(QUrl("http://127.0.0.1:8080/article.html")));
    EXPECT_FALSE(fake->PageNavigates(QUrl("http://127.0.0.1:9/redirected")));
    EXPECT_FALSE(fake->PageNavigates(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(OverlayShown());
    EXPECT_EQ(fake->loaded.size(), loadsBefore);
    // A refused link is dropped for good and is not handed to the default browser instead.
    EXPECT_TRUE(outside.opened.empty());
}

TEST_F(NewsViewTest, NewWindowsOpenInTheDefaultBrowserOnlyForWebAddresses) {
    const char* requests[] = {"http://127.0.0.1:8080/article.html",
                              "file:///etc/passwd",
                              "HTTPS://127.0.0.1/forum",
                              "javascript:open()",
                              "file:///usr/bin/xterm",
                              "mailto:a@127.0.0.1"};
    for (const char* request : requests) fake->events.newWindowRequested(QUrl(request));
    EXPECT_EQ(outside.opened,
              std::vector<QUrl>({QUrl("http://127.0.0.1:8080/article.html"), QUrl("HTTPS://127.0.0.1/forum")}));
    // The view itself stays where it was.
    EXPECT_EQ(fake->loaded.back(), QUrl(kNews));
}

TEST_F(NewsViewTest, FailedNewsLoadShowsTheRedPageUnderTheOverlay) {
    fake->events.navigationFailed(QUrl(kNews));
    // The answer to a failure may wait in the event loop, so the loop runs before the result is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake->loaded.back(), PageAddress(news::BuiltInPage::kNotResponding));
    EXPECT_TRUE(fake->lastPage.contains("NEWS SERVER NOT RESPONDING"));
    // The red page completing is not the news completing, so the overlay stays.
    fake->events.navigationCompleted(PageAddress(news::BuiltInPage::kNotResponding));
    EXPECT_TRUE(OverlayShown());
    EXPECT_TRUE(outside.errors.empty());
}

TEST_F(NewsViewTest, OtherFailedAddressesBringTheErrorBox) {
    fake->events.navigationFailed(QUrl("http://127.0.0.1:9/elsewhere"));
    // Our own page cut short by the news page is no error.
    fake->events.navigationFailed(PageAddress(news::BuiltInPage::kSearching));
    EXPECT_TRUE(outside.errors.empty()) << "not from inside the browser's report";
    QCoreApplication::processEvents();
    // Two failures were reported but only the foreign address gives a box. The last load is still
    // the news page, so no red page was shown either.
    EXPECT_EQ(outside.errors, std::vector<QString>({"Unknown URL detected"}));
    EXPECT_EQ(fake->loaded.back(), QUrl(kNews));
}

TEST_F(NewsViewTest, EitherHubMessageLoadsTheNewsPageOfTheNewSettings) {
    for (HubMessage message : {HubMessage::kUrlUpdateChange, HubMessage::kNewsUrlUpdateChange}) {
        outside.newsUrl = message == HubMessage::kUrlUpdateChange ? "http://127.0.0.1:8081/news.html?lang=en"
                                                                  : "http://127.0.0.1:8082/news.html?lang=ru";
        fake->events.navigationCompleted(fake->loaded.back());
        // The load in progress is ended and the list emptied, so what is recorded next comes from
        // the message alone.
        fake->loaded.clear();
        MessageHub::Send(message);
        // Read straight after Send with no events run in between: the view has to act on the
        // message within the call.
        EXPECT_EQ(fake->loaded, std::vector<QUrl>({PageAddress(news::BuiltInPage::kSearching), QUrl(outside.newsUrl)}));
        EXPECT_TRUE(OverlayShown());
    }
}

TEST_F(NewsViewTest, SignedNewsLoadsUnderOurSchemeWithTheServersFilesAndScriptsAsTheSettingsSay) {
    outside.newsUrl = "http://127.0.0.1:8080/news/en.html";
    for (const bool javaScript : {false, true}) {
        outside.settings = {"http://127.0.0.1:8080/", false, javaScript};
        fake->loaded.clear();
        fake->rules.clear();
        outside.signedServers.clear();
        view.NavigateToNews();
        const QUrl address("launcher-news://release/news/en.html");
        // A direct NavigateToNews loads the news address alone, without the searching page that a
        // hub message puts before it.
        EXPECT_EQ(fake->loaded, std::vector<QUrl>{address});
        ASSERT_EQ(fake->rules.size(), 1u);
        EXPECT_EQ(fake->rules[0].javaScript, javaScript);
        // Calling an empty std::function throws, so the test stops here if no source of files was
        // given.
        ASSERT_TRUE(fake->rules[0].signedFiles);
        EXPECT_EQ(fake->rules[0].signedFiles("news/en.html").bytes, "<p>news/en.html</p>");
        EXPECT_EQ(outside.signedServers, std::vector<QString>{"http://127.0.0.1:8080/"});
        // The rules know the page under its signed address.
        EXPECT_FALSE(fake->PageNavigates(QUrl(outside.newsUrl)));
        fake->events.navigationCompleted(address);
        EXPECT_FALSE(OverlayShown());
    }
}

TEST_F(NewsViewTest, NewsThatMayNotLoadIsTheRedPageUnderTheLoadingPicture) {
    const struct {
        const char* label;
        QString newsUrl;
        news::NewsSettings settings;
    } cases[] = {
        {"signed news off the update server",
         "http://127.0.0.1:9000/news/en.html",
         {"http://127.0.0.1:8080/", false, false}},
        {"a live page over plain http", "http://news.example.com/en.html", {"", true, false}},
        {"a live local file", "file:///etc/hostname", {"", true, false}},
        {"no news URL", "", {"http://127.0.0.1:8080/", false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        outside.newsUrl = c.newsUrl;
        outside.settings = c.settings;
        // back() needs a list that is not empty. The fixture's own load provides that for the
        // first round, and each round leaves the red page for the next.
        fake->events.navigationCompleted(fake->loaded.back());
        fake->loaded.clear();
        view.NavigateToNews();
        EXPECT_EQ(fake->loaded, std::vector<QUrl>{PageAddress(news::BuiltInPage::kNotResponding)});
        EXPECT_TRUE(fake->lastPage.contains("NEWS SERVER NOT RESPONDING")) << fake->lastPage.toStdString();
        EXPECT_TRUE(OverlayShown());
        // Refused news does not get as far as asking for signed files, even where the settings
        // want the signed kind.
        EXPECT_TRUE(outside.signedServers.empty());
    }
}

TEST_F(NewsViewTest, ABrowserThatCannotStartLeavesTheOldOne) {
    QString whyNot;
    // The factory returns a null browser and fills in the reason. UseBrowser then returns false,
    // passes the reason on and keeps the very same browser object.
    EXPECT_FALSE(view.UseBrowser(
        [](QWidget*, NewsBrowserEvents, QString* why) {
            *why = "no display";
            return std::unique_ptr<NewsBrowser>();
        },
        &whyNot));
    EXPECT_EQ(whyNot, "no display");
    EXPECT_EQ(view.Browser(), fake);
}

TEST(FallbackNewsBrowserTest, ShowsOurPagesAndFailsEverythingElse) {
    Outside outside;
    QWidget window;
    NewsView view(outside.Hooks(), &window);
    auto* fallback = dynamic_cast<FallbackNewsBrowser*>(view.Browser());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->Widget()->geometry(), QRect(QPoint(0, 0), NewsView::kPlace.size()));
    view.LayoutOverlay();
    view.OnInitialUpdate();
    // The searching text is still there because the failure of the news page is dealt with only
    // once events run, on the next line.
    EXPECT_EQ(fallback->ShownText(), "SEARCH NEWS SERVER ...");
    QCoreApplication::processEvents();
    // The news page failed: red page, the loading picture stays, no box.
    EXPECT_EQ(fallback->ShownText(), "NEWS SERVER NOT RESPONDING");
    EXPECT_TRUE(view.Overlay()->isVisibleTo(&window));
    EXPECT_TRUE(outside.errors.empty());
}

TEST(NewsInMainWindowTest, SitsInItsPlaceAndRestoringFromTheTrayLoadsTheNewsAgain) {
    testing::EnvironmentScope environment;
    // With the engine off, the main window does not put a real browser in place of the fake one
    // during the test.
    environment.Set("LAUNCHER_NEWS_ENGINE", "off");
    UpdateSettings([](LauncherSettings& settings) {
        settings.currentUpdateUrl = "http://127.0.0.1:8080/";
        settings.newsUrl = kNews.toStdString();
    });
    // Unless the signed settings name a live page, the news is the signed
    // file under the update server, the question and the place left out.
    const QUrl signedNews("launcher-news://release/news.html");
    WindowServices services;
    services.snapshot = [] { return StatusSnapshot{}; };
    {
        MainWindow window(services);
        NewsView* view = window.News();
        EXPECT_EQ(view->geometry(), NewsView::kPlace);
        FakeBrowser* fake = UseFake(*view);
        ASSERT_NE(fake, nullptr);
        fake->events.navigationCompleted(signedNews);
        // The overlay has to be down at this point, or finding it up after the restore would prove
        // nothing.
        ASSERT_FALSE(view->Overlay()->isVisibleTo(&window));
        fake->loaded.clear();
        window.RestoreFromTray();
        EXPECT_EQ(fake->loaded, std::vector<QUrl>({signedNews}));
        EXPECT_TRUE(view->Overlay()->isVisibleTo(&window));
    }
    // The window went away with the block above, so the settings are reset when no view is using
    // them. They are shared by the process and would otherwise carry over into later tests.
    ResetSettingsForTesting();
}

}  // namespace
}  // namespace launcher
