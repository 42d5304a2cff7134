/*
 * Keeps browser shortcuts and Ctrl+wheel from a view and from the widgets added inside it later.
 * The filter sits on the view, installs itself on new child widgets and asks IsBrowserAccelerator
 * about their key events. A true result from eventFilter ends an event there, while false lets it
 * go on to its widget.
 */
#include "app/newsweb/BrowserKeys.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWheelEvent>
#include <QWidget>

namespace launcher::newsweb {
namespace {

constexpr QKeySequence::StandardKey kBrowserStandardKeys[] = {
    QKeySequence::Refresh, QKeySequence::Back,     QKeySequence::Forward,      QKeySequence::Print,
    QKeySequence::New,     QKeySequence::AddTab,   QKeySequence::Open,         QKeySequence::Save,
    QKeySequence::Find,    QKeySequence::FindNext, QKeySequence::FindPrevious, QKeySequence::ZoomIn,
    QKeySequence::ZoomOut, QKeySequence::Close,    QKeySequence::FullScreen,
};

// Keys some browsers answer that the platform's standard keys leave out.
const QKeyCombination kBrowserKeys[] = {
    QKeyCombination(Qt::Key_F5),
    QKeyCombination(Qt::ShiftModifier, Qt::Key_F5),
    QKeyCombination(Qt::ControlModifier, Qt::Key_F5),
    QKeyCombination(Qt::ControlModifier, Qt::Key_R),
    QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_R),
    QKeyCombination(Qt::Key_Backspace),
    QKeyCombination(Qt::ShiftModifier, Qt::Key_Backspace),
    QKeyCombination(Qt::AltModifier, Qt::Key_Left),
    QKeyCombination(Qt::AltModifier, Qt::Key_Right),
    QKeyCombination(Qt::AltModifier, Qt::Key_Home),
    QKeyCombination(Qt::ControlModifier, Qt::Key_P),
    QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P),
    QKeyCombination(Qt::ControlModifier, Qt::Key_N),
    QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_N),
    QKeyCombination(Qt::ControlModifier, Qt::Key_T),
    QKeyCombination(Qt::ControlModifier, Qt::Key_F),
    QKeyCombination(Qt::ControlModifier, Qt::Key_G),
    QKeyCombination(Qt::Key_F3),
    QKeyCombination(Qt::ControlModifier, Qt::Key_Plus),
    QKeyCombination(Qt::ControlModifier, Qt::Key_Equal),
    QKeyCombination(Qt::ControlModifier, Qt::Key_Minus),
    QKeyCombination(Qt::ControlModifier, Qt::Key_0),
    QKeyCombination(Qt::ControlModifier, Qt::Key_S),
    QKeyCombination(Qt::ControlModifier, Qt::Key_O),
    QKeyCombination(Qt::ControlModifier, Qt::Key_U),
    QKeyCombination(Qt::ControlModifier, Qt::Key_W),
    QKeyCombination(Qt::Key_F11),
    QKeyCombination(Qt::Key_F12),
    QKeyCombination(Qt::Key_Back),
    QKeyCombination(Qt::Key_Forward),
    QKeyCombination(Qt::Key_Refresh),
    QKeyCombination(Qt::Key_Reload),
    QKeyCombination(Qt::Key_Search),
    QKeyCombination(Qt::Key_ZoomIn),
    QKeyCombination(Qt::Key_ZoomOut),
};

// Qt offers a key as ShortcutOverride before it sends the KeyPress, so filtering presses alone
// would still show the key to the widget.
bool IsKeyEvent(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

}  // namespace

bool IsBrowserAccelerator(const QKeyEvent& key) {
    // The keypad's digits and signs carry their own modifier; Ctrl with the
    // keypad's + zooms as well.
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    // The comparison is exact in its modifiers, which is why F5, Shift+F5 and Ctrl+F5 each need an
    // entry of their own.
    const QKeyCombination pressed(held, Qt::Key(key.key()));
    for (const QKeyCombination& browserKey : kBrowserKeys) {
        if (pressed == browserKey) return true;
    }
    // Standard keys name actions; matches() looks up what the current platform binds to them, so
    // bindings missing from the fixed table are caught too.
    for (QKeySequence::StandardKey standard : kBrowserStandardKeys) {
        if (key.matches(standard)) return true;
    }
    return false;
}

// The view is also the parent and deletes the filter with itself. Children it already has are not
// visited here, so the filter has to be made before they are added.
BrowserKeyFilter::BrowserKeyFilter(QWidget* view) : QObject(view) { view->installEventFilter(this); }

bool BrowserKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // Once installed on a child, the filter receives that child's own ChildAdded events as
        // well, so deeper widgets are covered in turn. Children that are not widgets are passed
        // over.
        if (child->isWidgetType()) child->installEventFilter(this);
        return false;
    }
    if (IsKeyEvent(event->type())) return IsBrowserAccelerator(*static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::Wheel) {
        // Only the wheel with Ctrl held is swallowed; a plain wheel event still scrolls the page.
        return static_cast<QWheelEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace launcher::newsweb
