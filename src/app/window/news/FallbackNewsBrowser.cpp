/*
 * Stands in for a browser with a label that shows built-in pages as rich text. Both kinds of
 * navigation first ask allowNavigation, and a refused address is dropped without a report.
 * Accepted ones are reported through a zero timer, so the caller has returned before its callback
 * runs.
 */
#include "app/window/news/FallbackNewsBrowser.h"

#include <QLabel>
#include <QTextDocument>
#include <QTimer>

#include "core/trace/CallTrace.h"

namespace launcher {

FallbackNewsBrowser::FallbackNewsBrowser(QWidget* parent, NewsBrowserEvents events)
    : events_(std::move(events)), panel_(new QLabel(parent)) {
    TRACE_FUNCTION();
    panel_->setAlignment(Qt::AlignCenter);
    panel_->setTextFormat(Qt::RichText);
    panel_->setContextMenuPolicy(Qt::NoContextMenu);
    panel_->setAutoFillBackground(true);
    QPalette black = panel_->palette();
    black.setColor(QPalette::Window, Qt::black);
    panel_->setPalette(black);
}

// A parent may have deleted the panel already; the QPointer is then null and the delete does
// nothing.
FallbackNewsBrowser::~FallbackNewsBrowser() { delete panel_.data(); }

QWidget* FallbackNewsBrowser::Widget() { return panel_; }

bool FallbackNewsBrowser::Allowed(const QUrl& url) const {
    return !events_.allowNavigation || events_.allowNavigation(url);
}

void FallbackNewsBrowser::Later(std::function<void()> report) {
    // The panel is the timer's context, and the destructor deletes it, so a pending report never
    // runs on a destroyed object.
    if (panel_) QTimer::singleShot(0, panel_.data(), std::move(report));
}

void FallbackNewsBrowser::Navigate(const QUrl& url) {
    TRACE_FUNCTION();
    if (!Allowed(url)) return;
    Later([this, url] {
        if (events_.navigationFailed) events_.navigationFailed(url);
    });
}

void FallbackNewsBrowser::ShowBuiltInPage(const QString& html, const QUrl& address) {
    TRACE_FUNCTION();
    if (!Allowed(address)) return;
    if (panel_) panel_->setText(html);
    Later([this, address] {
        if (events_.navigationCompleted) events_.navigationCompleted(address);
    });
}

QString FallbackNewsBrowser::ShownText() const {
    if (!panel_) return QString();
    QTextDocument document;
    document.setHtml(panel_->text());
    return document.toPlainText().trimmed();
}

}  // namespace launcher
