#pragma once
// The news view is one page, not a browser: the keys a browser answers with
// reload, history, printing, a new window, finding or zooming do nothing.

#include <QObject>

class QKeyEvent;
class QWidget;

namespace launcher::newsweb {

// Whether `key` is one of a browser's accelerators (F5, Ctrl+R, Backspace,
// Alt+Left, Ctrl+P, Ctrl+N, Ctrl+F, Ctrl+Plus, ...). Editing keys, copying
// and selecting all are not.
bool IsBrowserAccelerator(const QKeyEvent& key);

// Swallows browser accelerators and Ctrl+wheel zooming on `view` and on
// every widget later placed inside it (the engine's focus proxy, which gets
// the keys, is made only when the first page is drawn).
class BrowserKeyFilter : public QObject {
public:
    explicit BrowserKeyFilter(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace launcher::newsweb
