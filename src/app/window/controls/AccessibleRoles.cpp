/*
 * Gives Qt an accessibility factory that assigns roles to custom-painted widgets by class name.
 */
#include "app/window/controls/AccessibleRoles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QWidget>

namespace launcher {
namespace {

QAccessibleInterface* SkinnedControl(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // The text must match the class's meta-object name, namespace included; after a rename the
    // role would silently be lost.
    if (className == QLatin1String("launcher::FineProgress"))
        return new QAccessibleWidget(widget, QAccessible::ProgressBar);
    if (className == QLatin1String("launcher::PictureWindow") || className == QLatin1String("launcher::NewsOverlay"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

}  // namespace

void InstallAccessibleRoles() {
    // The static's initialiser runs once, so repeated calls add no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(&SkinnedControl);
        return true;
    }();
    (void)installed;
}

}  // namespace launcher
