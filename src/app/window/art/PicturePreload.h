#pragma once
// The main window's pictures decoded ahead, off the window's thread (see
// WarmUp), and handed to the window as it is built.

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

namespace launcher::art {

class PicturePreload {
public:
    explicit PicturePreload(QStringList paths);

    // Decodes the pictures at their own size, on any thread; needs no
    // application yet.
    void Decode();

    // The picture at `path` as LoadPicture gives it: the one decoded ahead
    // when there is one and the screen wants that size (it is handed out
    // once), else loaded now. Only after Decode() has returned.
    QImage Take(const QString& path);

private:
    QStringList paths_;
    QHash<QString, QImage> decoded_;
};

// What the main window shows from its first picture on.
QStringList FirstPictures();

}  // namespace launcher::art
