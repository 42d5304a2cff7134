/*
 * Checks how a news view comes by its engine module: which paths are tried, what reason a failed
 * load gives, and that the view then still holds its FallbackNewsBrowser. LoadNewsEngine is called
 * directly with a list of candidates, while LoadNewsEngineAfterFirstPaint is driven through a
 * window, the event loop and captured stderr. Both routes are judged by OnFallback. Environment
 * variables are changed through an EnvironmentScope before the load is asked for, because the load
 * depends on them.
 */
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <string>

#include <gtest/gtest.h>

#include "app/window/news/FallbackNewsBrowser.h"
#include "app/window/news/NewsEngineLoader.h"
#include "app/window/news/NewsView.h"
#include "support/EnvironmentScope.h"

namespace launcher {
namespace {

NewsViewHooks QuietHooks() {
    NewsViewHooks hooks;
    hooks.newsUrl = [] { return QString("http://127.0.0.1:8080/news.html"); };
    hooks.newsSettings = [] { return news::NewsSettings{"", true, false}; };
    hooks.openInDefaultBrowser = [](const QUrl&) {};
    hooks.showError = [](QWidget*, const QString&) {};
    return hooks;
}

// The cast gives null for another browser type and also for no browser at all, so true means a
// plain browser is really in place.
bool OnFallback(const NewsView& view) { return dynamic_cast<FallbackNewsBrowser*>(view.Browser()) != nullptr; }

TEST(NewsEngineLoaderTest, LooksBesideTheExecutableThenInItsLibraryFolder) {
    // The second place is the lib folder next to bin: /opt/game/bin leads to
    // /opt/game/lib/launcher.
    EXPECT_EQ(NewsEngineCandidates("/opt/game/bin"),
              QStringList({"/opt/game/bin/launcher-news-web.so", "/opt/game/lib/launcher/launcher-news-web.so"}));
}

TEST(NewsEngineLoaderTest, WhatIsNoEngineKeepsThePlainBrowser) {
    QTemporaryDir folder;
    QFile notALibrary(folder.filePath("launcher-news-web.so"));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not a shared library");
    // Closing flushes the buffered text, so the loader meets a file with these bytes and not an
    // empty one.
    notALibrary.close();
    struct Case {
        const char* what;
        QStringList candidates;
        const char* why;
    };
    const Case cases[] = {
        {"missing", NewsEngineCandidates(folder.filePath("nowhere")), "no module launcher-news-web.so at"},
        {"not a library", {notALibrary.fileName()}, "launcher-news-web.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        // Declared after its parent window, so it is destroyed first and the window never tries to
        // delete an object on the stack.
        NewsView view(QuietHooks(), &window);
        QString whyNot;
        EXPECT_FALSE(LoadNewsEngine(view, c.candidates, &whyNot));
        EXPECT_TRUE(whyNot.contains(c.why)) << whyNot.toStdString();
        EXPECT_TRUE(OnFallback(view));
    }
}

// The test's own folder holds no engine, as on a machine without it.
std::string StderrAfterFirstPaint() {
    QWidget window;
    window.resize(720, 540);
    NewsView view(QuietHooks(), &window);
    LoadNewsEngineAfterFirstPaint(window, view);
    ::testing::internal::CaptureStderr();
    // Nothing has been painted yet, so this pass over the events must leave the view as it is.
    QCoreApplication::processEvents();
    const bool loadedBeforePaint = !OnFallback(view);
    // The window is never shown; grab() renders it and so brings about the first paint.
    window.grab();
    QCoreApplication::processEvents();
    // A second pass runs what the first one may have queued.
    QCoreApplication::processEvents();
    std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loadedBeforePaint);
    EXPECT_TRUE(OnFallback(view));
    return written;
}

TEST(NewsEngineLoaderTest, AMissingModuleIsToldInOneLineAfterTheFirstPaint) {
    testing::EnvironmentScope environment;
    // A value left in the environment of the test run could switch the search off and leave stderr
    // empty.
    environment.Remove("LAUNCHER_NEWS_ENGINE");
    const std::string written = StderrAfterFirstPaint();
    EXPECT_NE(written.find("without its web engine: no module launcher-news-web.so at"), std::string::npos) << written;
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
}

#ifdef NEWS_WEB_MODULE
// The tests run as root: without the switch the real engine module gives no
// browser, and the view keeps its plain panel with the reason.
TEST(NewsEngineLoaderTest, AsRootWithoutTheSandboxSwitchThePlainPanelStaysAndTheReasonIsTold) {
    if (::geteuid() != 0) GTEST_SKIP() << "only as root does the engine need its sandbox off";
    testing::EnvironmentScope environment;
    environment.Remove("LAUNCHER_NEWS_ENGINE_NO_SANDBOX");
    QWidget window;
    NewsView view(QuietHooks(), &window);
    QString whyNot;
    EXPECT_FALSE(LoadNewsEngine(view, {NEWS_WEB_MODULE}, &whyNot));
    EXPECT_TRUE(OnFallback(view));
    EXPECT_TRUE(whyNot.contains("runs as root") && whyNot.contains("LAUNCHER_NEWS_ENGINE_NO_SANDBOX=1"))
        << whyNot.toStdString();
}
#endif

TEST(NewsEngineLoaderTest, SwitchedOffItIsNotLookedFor) {
    testing::EnvironmentScope environment;
    environment.Set("LAUNCHER_NEWS_ENGINE", "off");
    // The folder holds no module, so a search would have written the line that the case above
    // expects.
    EXPECT_EQ(StderrAfterFirstPaint(), "");
}

}  // namespace
}  // namespace launcher
