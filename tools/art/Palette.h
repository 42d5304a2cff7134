#pragma once
// The colours of the launcher's pictures: near-black slate with one clear
// blue, green for Play and a warm gold in the emblem.

#include <QColor>

namespace launcher::art {

inline const QColor kInk{0x07, 0x09, 0x0c};
inline const QColor kSlateTop{0x14, 0x1b, 0x25};
inline const QColor kSlateBottom{0x09, 0x0d, 0x12};
inline const QColor kPanelEdge{0x22, 0x2c, 0x38};
inline const QColor kHairline{0x2c, 0x38, 0x47};
inline const QColor kControl{0x1b, 0x23, 0x2d};
inline const QColor kControlHover{0x2a, 0x35, 0x43};
inline const QColor kControlPressed{0x10, 0x15, 0x1c};
inline const QColor kGlyph{0xc3, 0xc3, 0xc3};
inline const QColor kGlyphHover{0xff, 0xff, 0xff};
inline const QColor kGlyphDisabled{0x46, 0x46, 0x46};
inline const QColor kAccent{0x3d, 0x9b, 0xe9};
inline const QColor kAccentDeep{0x1a, 0x55, 0x92};
inline const QColor kPlay{0x2f, 0xb0, 0x66};
inline const QColor kPlayDeep{0x17, 0x6e, 0x3e};
inline const QColor kClose{0xc8, 0x41, 0x3c};
inline const QColor kGold{0xe3, 0xb4, 0x57};
inline const QColor kTitle{0xe8, 0xed, 0xf3};

}  // namespace launcher::art
