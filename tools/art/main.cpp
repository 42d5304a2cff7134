// make-launcher-art OUTPUT_FOLDER: draws every picture of the launcher's
// window, each at its size and at twice its size ("name@2x.png").

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <functional>

#include "GifWriter.h"
#include "Palette.h"
#include "Pictures.h"

namespace {

using launcher::art::ButtonGlyph;

constexpr qreal kScales[] = {1.0, 2.0};

QString NameAt(const QString& stem, const QString& suffix, qreal scale) {
    return scale == 1.0 ? stem + suffix : stem + "@2x" + suffix;
}

bool Save(const QImage& image, const QDir& folder, const QString& name) {
    if (image.save(folder.filePath(name), "PNG")) return true;
    std::fprintf(stderr, "make-launcher-art: cannot write %s\n", qPrintable(folder.filePath(name)));
    return false;
}

// The frames are white on black; each grey level becomes that share of the accent colour.
bool SaveLoadingAnimation(qreal scale, const QDir& folder) {
    launcher::art::GifAnimation animation;
    // Entry n of the palette is the colour for grey level n, from black at 0 to the full accent at
    // 255. Multiplying before the integer division keeps the steps: level 128 turns red 61 into 61
    // * 128 / 255 = 30, where dividing first would give 0.
    for (int level = 0; level < 256; ++level) {
        const QColor& accent = launcher::art::kAccent;
        animation.palette.push_back(
            qRgb(accent.red() * level / 255, accent.green() * level / 255, accent.blue() * level / 255));
    }
    for (const QImage& frame : launcher::art::DrawLoadingFrames(scale)) {
        // Eight-bit grey makes each pixel's byte its own grey level, which is the numbering the
        // palette above is built on.
        animation.frames.append(frame.convertToFormat(QImage::Format_Grayscale8));
    }
    const QString path = folder.filePath(NameAt("loading", ".gif", scale));
    if (launcher::art::WriteGif(animation, path)) return true;
    std::fprintf(stderr, "make-launcher-art: cannot write %s\n", qPrintable(path));
    return false;
}

bool SavePictures(qreal scale, const QDir& folder) {
    const std::pair<const char*, std::function<QImage(qreal)>> pictures[] = {
        {"background", launcher::art::DrawBackground},
        {"play", [](qreal s) { return launcher::art::DrawButtonStrip(ButtonGlyph::Play, s); }},
        {"check", [](qreal s) { return launcher::art::DrawButtonStrip(ButtonGlyph::Check, s); }},
        {"settings-background", launcher::art::DrawSettingsBackground},
        {"ok", [](qreal s) { return launcher::art::DrawButtonStrip(ButtonGlyph::Confirm, s); }},
        {"settings", [](qreal s) { return launcher::art::DrawButtonStrip(ButtonGlyph::Settings, s); }},
        {"minimise", [](qreal s) { return launcher::art::DrawButtonStrip(ButtonGlyph::Minimise, s); }},
        {"close", [](qreal s) { return launcher::art::DrawButtonStrip(ButtonGlyph::Close, s); }},
        {"progress", launcher::art::DrawProgressBar},
        {"overlay", launcher::art::DrawOverlay},
        {"icon", launcher::art::DrawIcon},
    };
    bool saved = true;
    // The picture is drawn and saved before the earlier result is looked at, so one failed file
    // does not stop the rest and the failure is still remembered.
    for (const auto& [stem, draw] : pictures) saved = Save(draw(scale), folder, NameAt(stem, ".png", scale)) && saved;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        const QImage icon = launcher::art::DrawIcon(scale * size / 256.0);
        saved = Save(icon, folder, NameAt(QString("icon-%1").arg(size), ".png", scale)) && saved;
    }
    return SaveLoadingAnimation(scale, folder) && saved;
}

}  // namespace

int main(int argc, char** argv) {
    // Text needs a font database, which needs a platform; none is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform in this constructor, so the variable has to be set by now. It also
    // takes the options it knows out of argc, which is why the arguments are counted afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-launcher-art OUTPUT_FOLDER\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder with its missing parents, and succeeds when it is already there.
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "make-launcher-art: cannot create %s\n", argv[1]);
        return 1;
    }
    bool saved = true;
    for (const qreal scale : kScales) saved = SavePictures(scale, folder) && saved;
    return saved ? 0 : 1;
}
