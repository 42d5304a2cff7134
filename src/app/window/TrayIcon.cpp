#include "app/window/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/window/StatusView.h"
#include "core/locale/Localizer.h"
#include "core/trace/CallTrace.h"

namespace launcher {

TrayIcon::TrayIcon(const QIcon& icon, const QString& tip, QObject* parent)
    : QObject(parent), picture_(icon), tip_(QString::fromStdString(TrayTip(tip.toStdString()))) {}

void TrayIcon::Install() {
    TRACE_FUNCTION();
    if (icon_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    menu_ = std::make_unique<QMenu>();
    connect(menu_->addAction(QString::fromStdString(getL("Exit"))), &QAction::triggered, this,
            &TrayIcon::ExitRequested);
    icon_ = new QSystemTrayIcon(picture_, this);
    icon_->setToolTip(tip_);
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) emit RestoreRequested();
    });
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

}  // namespace launcher
