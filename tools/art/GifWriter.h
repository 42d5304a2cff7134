#pragma once
// A small GIF89a writer for the loading animation: Qt reads GIF but does not
// write it. Frames are 8-bit indices into one global palette.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <vector>

namespace launcher::art {

struct GifAnimation {
    std::vector<QRgb> palette;  // up to 256 colours
    QList<QImage> frames;       // Format_Indexed8 or Format_Grayscale8, all of one size
    int delayHundredths = 8;    // per frame
};

QByteArray EncodeGif(const GifAnimation& animation);
bool WriteGif(const GifAnimation& animation, const QString& path);

}  // namespace launcher::art
