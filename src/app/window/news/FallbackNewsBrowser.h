#pragma once
// The news view's browser while there is no web engine (before it is loaded,
// or where it cannot be): shows our own pages on a plain panel and reports
// every other address as failed, later, as an engine would.

#include <QPointer>

#include "app/window/news/NewsBrowser.h"

class QLabel;

namespace launcher {

class FallbackNewsBrowser : public NewsBrowser {
public:
    FallbackNewsBrowser(QWidget* parent, NewsBrowserEvents events);
    ~FallbackNewsBrowser() override;

    QWidget* Widget() override;
    void Navigate(const QUrl& url) override;
    void ShowBuiltInPage(const QString& html, const QUrl& address) override;

    // The text the panel shows now, without markup.
    QString ShownText() const;

private:
    bool Allowed(const QUrl& url) const;
    // After the caller's turn, and never once the panel is gone.
    void Later(std::function<void()> report);

    NewsBrowserEvents events_;
    QPointer<QLabel> panel_;
};

}  // namespace launcher
