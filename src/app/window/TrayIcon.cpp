#include "app/window/TrayIcon.h"

#include <QAction>
#include <QMenu>

#include "app/window/StatusView.h"
#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {

TrayIcon::TrayIcon(const QIcon& icon, const QString& tip, QObject* parent)
    : QObject(parent),
      menu_(std::make_unique<QMenu>()),
      picture_(icon),
      tip_(QString::fromStdString(TrayTip(tip.toStdString()))) {
    exit_ = menu_->addAction(QString());
    connect(exit_, &QAction::triggered, this, &TrayIcon::ExitRequested);
    // Also right before it opens: the language may have changed in between.
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::Relabel);
    Relabel();
}

void TrayIcon::Install() {
    TRACE_FUNCTION();
    if (icon_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    icon_ = new QSystemTrayIcon(picture_, this);
    icon_->setToolTip(tip_);
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::Activate);
    icon_->show();
}

TrayIcon::~TrayIcon() {
    // The icon leaves the tray before its menu goes.
    delete icon_;
}

bool TrayIcon::Available() const { return icon_ != nullptr && icon_->isVisible(); }

void TrayIcon::SetTip(const QString& tip) {
    QString cut = QString::fromStdString(TrayTip(tip.toStdString()));
    if (cut == tip_) return;
    tip_ = cut;
    if (icon_) icon_->setToolTip(tip_);
}

QString TrayIcon::Tip() const { return tip_; }

void TrayIcon::Relabel() {
    const QString exit = QString::fromStdString(getL("Exit"));
    // A status-notifier host is sent the whole menu again on every change.
    if (exit_->text() != exit) exit_->setText(exit);
}

void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
    TRACE_FUNCTION();
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit RestoreRequested();
}

}  // namespace launcher
