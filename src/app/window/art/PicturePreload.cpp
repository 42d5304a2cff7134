/*
 * Decodes a list of pictures into a hash that Take later empties one by one, falling back to
 * LoadPicture; the hash has no lock, so Decode must finish first.
 */
#include "app/window/art/PicturePreload.h"

#include <QGuiApplication>

#include "app/window/art/Art.h"

namespace launcher::art {

PicturePreload::PicturePreload(QStringList paths) : paths_(std::move(paths)) {}

void PicturePreload::Decode() {
    for (const QString& path : paths_) decoded_.insert(path, QImage(path));
}

QImage PicturePreload::Take(const QString& path) {
    // Removes the entry, so a second request for the same path finds a null image and loads
    // afresh.
    const QImage ahead = decoded_.take(path);
    // A high-density screen gets the sharper pictures from LoadPicture.
    if (ahead.isNull() || !ChoosesOwnSize(qGuiApp ? qGuiApp->devicePixelRatio() : 1.0)) return LoadPicture(path);
    return ahead;
}

QStringList FirstPictures() {
    return QStringList{kBackground, kPlay, kCheck, kSettings, kMinimise, kClose, kProgress, kOverlay} + IconPictures();
}

}  // namespace launcher::art
