#pragma once
// The launcher's pictures, drawn by tools/art at build time and compiled in.
// Every picture also exists at twice the size ("name@2x.png"), which
// LoadPicture takes on high-density screens.

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

namespace launcher::art {

inline constexpr char kBackground[] = ":/art/background.png";  // 720 x 540; the news area is plain black
inline constexpr char kPlay[] = ":/art/play.png";              // 4 frames of 32 x 32 side by side
inline constexpr char kCheck[] = ":/art/check.png";            // 4 frames of 32 x 32
inline constexpr char kSettings[] = ":/art/settings.png";      // 4 frames of 19 x 19
inline constexpr char kMinimise[] = ":/art/minimise.png";      // 4 frames of 19 x 19
inline constexpr char kClose[] = ":/art/close.png";            // 4 frames of 19 x 19
inline constexpr char kProgress[] = ":/art/progress.png";      // 445 x 25 empty bar above the full one
inline constexpr char kOverlay[] = ":/art/overlay.png";        // 708 x 384
inline constexpr char kLoading[] = ":/art/loading.gif";        // 76 x 76, animated
inline constexpr char kIcon[] = ":/art/icon.png";              // 256 x 256; icon-16 ... icon-128 beside it

// The picture at `path`, its @2x form on a screen of device pixel ratio 1.5 or
// more (with that ratio set, so it draws at the logical size). A missing
// picture gives a null image and a log line; callers then draw nothing.
QImage LoadPicture(const QString& path);

// Whether a screen of `devicePixelRatio` is given the pictures at their own
// size rather than at twice it.
bool ChoosesOwnSize(qreal devicePixelRatio);

// The application icon in all its sizes, its pictures given by `picture`.
QIcon ApplicationIcon(const std::function<QImage(const QString& path)>& picture = LoadPicture);

// The icon's pictures, smallest first.
QStringList IconPictures();

}  // namespace launcher::art
