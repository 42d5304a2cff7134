#include "GifWriter.h"

#include <QFile>
#include <QtEndian>

namespace launcher::art {
namespace {

constexpr int kMinimumCodeSize = 8;
constexpr int kClearCode = 1 << kMinimumCodeSize;
constexpr int kEndCode = kClearCode + 1;
constexpr int kCodeBits = kMinimumCodeSize + 1;
// The pixels go out as literal codes. A reader adds a table entry per code
// after a clear and widens its codes when the table reaches 512; a clear
// well before that keeps every code 9 bits wide.
constexpr int kLiteralsPerClear = 250;

void PutWord(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

class CodeWriter {
public:
    void Put(int code) {
        accumulator_ |= unsigned(code) << bits_;
        bits_ += kCodeBits;
        while (bits_ >= 8) {
            bytes_.append(char(accumulator_ & 0xff));
            accumulator_ >>= 8;
            bits_ -= 8;
        }
    }
    QByteArray Finish() {
        if (bits_ > 0) bytes_.append(char(accumulator_ & 0xff));
        return bytes_;
    }

private:
    QByteArray bytes_;
    unsigned accumulator_ = 0;
    int bits_ = 0;
};

QByteArray FrameCodes(const QImage& frame) {
    CodeWriter writer;
    int sinceClear = kLiteralsPerClear;
    for (int y = 0; y < frame.height(); ++y) {
        const uchar* line = frame.constScanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            if (sinceClear == kLiteralsPerClear) {
                writer.Put(kClearCode);
                sinceClear = 0;
            }
            writer.Put(line[x]);
            ++sinceClear;
        }
    }
    writer.Put(kEndCode);
    return writer.Finish();
}

void PutSubBlocks(QByteArray& out, const QByteArray& data) {
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
}

}  // namespace

QByteArray EncodeGif(const GifAnimation& animation) {
    QByteArray out("GIF89a");
    const QSize size = animation.frames.isEmpty() ? QSize() : animation.frames.first().size();
    PutWord(out, size.width());
    PutWord(out, size.height());
    out.append(char(0xf7));  // global palette of 256 entries, 8 bits per primary
    out.append(char(0));     // background colour index
    out.append(char(0));     // no aspect ratio
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = i < int(animation.palette.size()) ? animation.palette[i] : qRgb(0, 0, 0);
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    // Loop for ever (the application extension browsers and Qt understand).
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    PutWord(out, 0);
    out.append(char(0));
    for (const QImage& frame : animation.frames) {
        out.append("\x21\xf9\x04\x04", 4);  // graphic control: keep the frame, no transparency
        PutWord(out, animation.delayHundredths);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2c));
        PutWord(out, 0);
        PutWord(out, 0);
        PutWord(out, frame.width());
        PutWord(out, frame.height());
        out.append(char(0));  // no local palette, not interlaced
        out.append(char(kMinimumCodeSize));
        PutSubBlocks(out, FrameCodes(frame));
    }
    out.append(char(0x3b));
    return out;
}

bool WriteGif(const GifAnimation& animation, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = EncodeGif(animation);
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace launcher::art
