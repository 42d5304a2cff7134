#pragma once
// The settings dialog's own pictures, drawn by tools/art beside the main
// window's (app/window/art/Art.h loads them).

namespace launcher::art {

inline constexpr char kSettingsBackground[] = ":/art/settings-background.png";  // 720 x 540
inline constexpr char kOkFace[] = ":/art/ok.png";                               // 4 frames of 32 x 32

}  // namespace launcher::art
