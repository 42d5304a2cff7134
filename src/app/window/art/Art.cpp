#include "app/window/art/Art.h"

#include <QFile>
#include <QGuiApplication>

#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"

namespace launcher::art {
namespace {

// Screens between the two sizes get the sharper picture scaled down.
constexpr qreal kHighDensityFrom = 1.5;

QString DoubleSizeName(const QString& path) {
    const qsizetype dot = path.lastIndexOf('.');
    return dot < 0 ? path + "@2x" : path.left(dot) + "@2x" + path.mid(dot);
}

}  // namespace

QImage LoadPicture(const QString& path) {
    TRACE_FUNCTION();
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (ratio >= kHighDensityFrom) {
        QImage sharp(DoubleSizeName(path));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    QImage picture(path);
    if (picture.isNull()) LogLine("Picture not found or unreadable: " + path.toStdString());
    return picture;
}

QIcon ApplicationIcon() {
    TRACE_FUNCTION();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) icon.addFile(QString(":/art/icon-%1.png").arg(size));
    icon.addFile(kIcon);
    return icon;
}

}  // namespace launcher::art
