/*
 * Holds one browser widget beneath an overlay and answers the browser's reports by the navigation
 * rules. Each news load reads the URL and settings through the hooks, stores the outcome in plan_,
 * then gives the browser its rules and the address. The callbacks compare reported addresses with
 * that same plan_, so it must be set before the browser navigates. A new browser, a hub message
 * and the initial update share one start: the searching page, then the news.
 */
#include "app/window/news/NewsView.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTimer>

#include "app/window/MessageHub.h"
#include "app/window/art/Art.h"
#include "app/window/news/BuiltInPages.h"
#include "app/window/news/FallbackNewsBrowser.h"
#include "app/window/news/NewsNavigation.h"
#include "app/window/news/NewsOverlay.h"
#include "app/window/news/SignedNewsFiles.h"
#include "core/settings/LauncherSettings.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"

namespace launcher {

NewsViewHooks NewsViewHooks::Real(const ReleaseIdentity& release) {
    NewsViewHooks hooks;
    // Read from the settings at each call, so the next load sees a changed URL without new hooks.
    hooks.newsUrl = [] { return QString::fromStdString(SettingsSnapshot().newsUrl); };
    hooks.newsSettings = [] {
        // One snapshot supplies all three values, so they belong to the same state of the
        // settings.
        const LauncherSettings settings = SettingsSnapshot();
        return news::NewsSettings{QString::fromStdString(settings.currentUpdateUrl), settings.NewsLive,
                                  settings.NewsJavaScript};
    };
    // `release` is captured by value because the hook outlives the reference passed in.
    hooks.signedFiles = [release](const QString& serverUrl) { return SignedNewsFiles(serverUrl, release); };
    hooks.openInDefaultBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    hooks.showError = [](QWidget* owner, const QString& text) {
        QMessageBox::critical(owner ? owner->window() : nullptr, QGuiApplication::applicationDisplayName(), text);
    };
    hooks.picture = art::LoadPicture;
    return hooks;
}

NewsView::NewsView(NewsViewHooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
    TRACE_FUNCTION();
    setGeometry(kPlace);
    browser_ = std::make_unique<FallbackNewsBrowser>(this, Events());
    Place(browser_->Widget());
    // Created after the browser's widget is placed, so it starts above it. A missing picture hook
    // falls back to the compiled-in picture.
    overlay_ = new NewsOverlay(hooks_.picture ? hooks_.picture(art::kOverlay) : art::LoadPicture(art::kOverlay), this);
    const news::PageToShow empty = news::MakeBuiltInPage(news::BuiltInPage::kEmpty);
    browser_->ShowBuiltInPage(empty.html, empty.address);
    MessageHub::Subscribe(this);
}

NewsView::~NewsView() {
    MessageHub::Unsubscribe(this);
    // The browser's widget is ours to lose before the children go.
    browser_.reset();
}

// The callbacks hold a bare `this`, so a browser must not outlive its view; the view owns it and
// resets it in the destructor.
NewsBrowserEvents NewsView::Events() {
    NewsBrowserEvents events;
    events.allowNavigation = [this](const QUrl& url) { return AllowNavigation(url); };
    events.navigationCompleted = [this](const QUrl& url) { NavigationCompleted(url); };
    events.navigationFailed = [this](const QUrl& url) { NavigationFailed(url); };
    events.newWindowRequested = [this](const QUrl& url) { NewWindowRequested(url); };
    return events;
}

// Empty before the first load and after a refusal; no address then counts as the news page.
QString NewsView::NewsAddress() const { return plan_.address.toString(); }

void NewsView::OnInitialUpdate() {
    TRACE_FUNCTION();
    const news::PageToShow searching = news::MakeBuiltInPage(news::BuiltInPage::kSearching);
    browser_->ShowBuiltInPage(searching.html, searching.address);
    NavigateToNews();
}

void NewsView::LayoutOverlay() {
    TRACE_FUNCTION();
    overlay_->Layout(size());
}

void NewsView::NavigateToNews() {
    TRACE_FUNCTION();
    // Without this hook the defaults apply: not live and no update server, which PlanNews refuses.
    // The newsUrl hook has no such fallback and must be set.
    const news::NewsSettings settings = hooks_.newsSettings ? hooks_.newsSettings() : news::NewsSettings{};
    // Stored before Navigate, since AllowNavigation checks against it: with the old plan still in
    // place a changed news address would be turned away.
    plan_ = news::PlanNews(hooks_.newsUrl(), settings);
    if (!plan_.refusal.isEmpty()) {
        RefuseNews(plan_.refusal);
        return;
    }
    NewsPageRules rules;
    rules.javaScript = plan_.javaScript;
    if (plan_.signedFiles && hooks_.signedFiles) rules.signedFiles = hooks_.signedFiles(settings.updateServer);
    // The rules go in first, so the page loads with the script setting and file source of its own
    // plan.
    browser_->UseRules(std::move(rules));
    browser_->Navigate(plan_.address);
}

void NewsView::RefuseNews(const QString& why) {
    TRACE_FUNCTION();
    // As a news server that does not answer: the loading picture stays, the
    // red page beneath it.
    LogLine("launcher: the news page is not shown: " + why.toStdString());
    // A refusal starts no news navigation, so AllowNavigation will not bring up the overlay and it
    // is shown here.
    overlay_->show();
    overlay_->raise();
    const news::PageToShow page = news::MakeBuiltInPage(news::BuiltInPage::kNotResponding);
    browser_->ShowBuiltInPage(page.html, page.address);
}

// Each pass also starts a news load, so this is more than a geometry update.
void NewsView::LayoutPass() {
    LayoutOverlay();
    NavigateToNews();
}

bool NewsView::UseBrowser(const NewsBrowserMaker& maker, QString* whyNot) {
    TRACE_FUNCTION();
    // The maker runs before browser_ is touched, so a failure leaves the current browser and its
    // page as they were.
    std::unique_ptr<NewsBrowser> browser = maker(this, Events(), whyNot);
    if (!browser) return false;
    // This destroys the previous browser; nobody may keep a pointer from Browser() across the
    // call.
    browser_ = std::move(browser);
    Place(browser_->Widget());
    // The new widget was added and shown after the overlay and would otherwise cover it.
    overlay_->raise();
    OnInitialUpdate();
    return true;
}

void NewsView::Place(QWidget* browserWidget) {
    // A browser may have no widget to show; resizeEvent makes the same test.
    if (!browserWidget) return;
    browserWidget->setParent(this);
    browserWidget->setGeometry(rect());
    browserWidget->show();
}

bool NewsView::AllowNavigation(const QUrl& url) {
    const news::NavigationDecision decision = news::DecideNavigation(url, NewsAddress());
    // Set for the news address alone: a refused link leaves the current page uncovered, and a
    // built-in page loads without changing the overlay.
    if (decision.showOverlay) {
        overlay_->show();
        overlay_->raise();
    }
    return decision.allow;
}

void NewsView::NavigationCompleted(const QUrl& url) {
    // A built-in page that finishes loading is not the news, so the searching page does not
    // uncover the view.
    if (news::CompletionHidesOverlay(url, NewsAddress())) overlay_->hide();
}

void NewsView::NavigationFailed(const QUrl& url) {
    TRACE_FUNCTION();
    switch (news::DecideFailure(url, NewsAddress())) {
    case news::FailureAction::kShowNotRespondingPage: {
        const news::PageToShow page = news::MakeBuiltInPage(news::BuiltInPage::kNotResponding);
        // The overlay is left as it is: this page completes as a built-in one and does not hide
        // it.
        browser_->ShowBuiltInPage(page.html, page.address);
        break;
    }
    case news::FailureAction::kReportUnknownUrl:
        // Not from inside the browser's report: the box waits in a loop of
        // its own, in which the browser may be replaced.
        QTimer::singleShot(0, this, [this] { hooks_.showError(this, news::kUnknownUrlText); });
        break;
    case news::FailureAction::kNothing: break;
    }
}

void NewsView::NewWindowRequested(const QUrl& url) {
    TRACE_FUNCTION();
    if (news::DecideNewWindow(url) == news::NewWindowAction::kOpenInDefaultBrowser) hooks_.openInDefaultBrowser(url);
}

void NewsView::customEvent(QEvent* event) {
    // Either message means the server or the language changed: the news
    // page is another one now.
    if (event->type() == HubEvent::Type()) {
        // The message itself is not examined, as each one leads to the same full reload.
        OnInitialUpdate();
        return;
    }
    QWidget::customEvent(event);
}

void NewsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the browser follows a resize here; the overlay takes the new size at the next
    // LayoutOverlay.
    if (browser_ && browser_->Widget()) browser_->Widget()->setGeometry(rect());
}

}  // namespace launcher
