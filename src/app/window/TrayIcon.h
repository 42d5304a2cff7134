#pragma once
// The launcher's icon in the desktop's tray: its tip shows the product's
// name or the status, a click (single or double) brings the window back, a
// right click offers Exit. Desktops without a tray host (Xvfb, some Wayland
// sessions) get no icon; the window then never hides (see Available).

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <memory>

class QAction;
class QMenu;

namespace launcher {

class TrayIcon : public QObject {
    Q_OBJECT

public:
    // Nothing reaches the desktop yet: asking for a tray host is a round trip
    // on the session bus (or starts one), which the window's first paint
    // must not wait for.
    TrayIcon(const QIcon& icon, const QString& tip, QObject* parent);
    ~TrayIcon() override;

    // Puts the icon into the tray when the desktop has one; once is enough.
    void Install();

    // Whether the icon is shown: a window hidden without it could not be found again.
    bool Available() const;
    // Cut to 127 characters, as the tray keeps them.
    void SetTip(const QString& tip);
    QString Tip() const;
    // The menu's texts in the current language.
    void Relabel();
    QMenu* Menu() const { return menu_.get(); }

    // What a click on the icon does. Hosts of the status-notifier protocol
    // report every left click as a trigger, XEmbed hosts a double click as a
    // trigger and then a double click: both bring the window back.
    void Activate(QSystemTrayIcon::ActivationReason reason);

signals:
    void RestoreRequested();
    void ExitRequested();

private:
    std::unique_ptr<QMenu> menu_;
    QAction* exit_ = nullptr;          // owned by the menu
    QSystemTrayIcon* icon_ = nullptr;  // a child of this object
    QIcon picture_;
    QString tip_;
};

}  // namespace launcher
