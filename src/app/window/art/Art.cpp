/*
 * Loads pictures at the size the screen wants and builds the application icon from them. Below a
 * device pixel ratio of 1.5 the plain file is read; from there on the @2x file is tried first.
 * ApplicationIcon gets its pictures through a function, so a caller can supply ones decoded
 * earlier.
 */
#include "app/window/art/Art.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>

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

bool ChoosesOwnSize(qreal devicePixelRatio) { return devicePixelRatio < kHighDensityFrom; }

QImage LoadPicture(const QString& path) {
    TRACE_FUNCTION();
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (!ChoosesOwnSize(ratio)) {
        QImage sharp(DoubleSizeName(path));
        if (!sharp.isNull()) {
            // At ratio 2.0 a picture 64 pixels wide is laid out as 32.
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    // Also the fallback when the @2x form did not load, which is not logged itself.
    QImage picture(path);
    if (picture.isNull()) LogLine("Picture not found or unreadable: " + path.toStdString());
    return picture;
}

QStringList IconPictures() {
    QStringList paths;
    for (const int size : {16, 24, 32, 48, 64, 128}) paths.append(QString(":/art/icon-%1.png").arg(size));
    paths.append(kIcon);
    return paths;
}

QIcon ApplicationIcon(const std::function<QImage(const QString& path)>& picture) {
    TRACE_FUNCTION();
    QIcon icon;
    for (const QString& path : IconPictures()) {
        const QImage image = picture(path);
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace launcher::art
