/*
 * Draws a button's states side by side in one strip, a square cell for each. DrawButtonStrip picks
 * the cell size and hands each cell to the round or the square frame painter, which chooses
 * colours for the state, draws the face and then places the glyph on it. Glyph painters work from
 * a centre, so a pressed glyph moves simply by shifting that point. They leave their pen and brush
 * set, and the strip loop saves and restores the painter around each cell.
 */
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "Canvas.h"
#include "Palette.h"
#include "Pictures.h"

namespace launcher::art {
namespace {

// The order is the order of the cells in the strip, and kFrames, being last, is their count; a new
// state belongs before it.
enum Frame { kNormal, kHover, kPressed, kDisabled, kFrames };

bool IsRound(ButtonGlyph glyph) {
    return glyph == ButtonGlyph::Play || glyph == ButtonGlyph::Check || glyph == ButtonGlyph::Confirm;
}

QColor GlyphColour(int frame) {
    switch (frame) {
    case kHover: return kGlyphHover;
    case kPressed: return kGlyph.lighter(110);
    case kDisabled: return kGlyphDisabled;
    default: return kGlyph;
    }
}

void DrawPlayGlyph(QPainter& painter, const QPointF& centre, qreal size, const QColor& colour) {
    QPainterPath triangle;
    // The corners are uneven about the centre, -0.32 against +0.46, and the round-jointed pen
    // softens them.
    triangle.moveTo(centre + QPointF(-size * 0.32, -size * 0.42));
    triangle.lineTo(centre + QPointF(size * 0.46, 0));
    triangle.lineTo(centre + QPointF(-size * 0.32, size * 0.42));
    triangle.closeSubpath();
    painter.setPen(QPen(colour, size * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(triangle);
}

void DrawCheckGlyph(QPainter& painter, const QPointF& centre, qreal size, const QColor& colour) {
    const qreal radius = size * 0.42;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.setPen(QPen(colour, size * 0.14, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one runs
    // from 100 to 390 degrees, leaving a gap of 70 between 30 and 100.
    painter.drawArc(circle, 100 * 16, 290 * 16);
    // The arrow head at the arc's open end, pointing along the turn.
    const qreal angle = qDegreesToRadians(100.0);
    // The sine is subtracted because y grows downwards on the painter while the arc's angles grow
    // anticlockwise. The angle must stay equal to the arc's start, or the head comes loose.
    const QPointF tip(centre.x() + radius * qCos(angle), centre.y() - radius * qSin(angle));
    QPainterPath head;
    head.moveTo(tip + QPointF(size * 0.30, -size * 0.02));
    head.lineTo(tip + QPointF(-size * 0.02, -size * 0.26));
    head.lineTo(tip + QPointF(-size * 0.02, size * 0.24));
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(head);
}

void DrawConfirmGlyph(QPainter& painter, const QPointF& centre, qreal size, const QColor& colour) {
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-size * 0.40, size * 0.02));
    tick.lineTo(centre + QPointF(-size * 0.12, size * 0.30));
    tick.lineTo(centre + QPointF(size * 0.42, -size * 0.28));
    painter.setPen(QPen(colour, size * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void DrawGearGlyph(QPainter& painter, const QPointF& centre, qreal size, const QColor& colour) {
    constexpr int kTeeth = 8;
    QPainterPath gear;
    const qreal outer = size * 0.48;
    const qreal body = size * 0.34;
    for (int i = 0; i < kTeeth * 4; ++i) {
        const qreal angle = 2 * M_PI * i / (kTeeth * 4);
        // Four points make one tooth: two on the outer radius, then two on the body. With 8 teeth
        // that is 32 points, 11.25 degrees apart.
        const qreal radius = (i % 4 < 2) ? outer : body;
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    // The circle belongs to the same path, so the default odd-even fill leaves it as a hole in the
    // gear.
    gear.addEllipse(centre, size * 0.15, size * 0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(gear);
}

void DrawSmallGlyph(QPainter& painter, ButtonGlyph glyph, const QPointF& centre, const QColor& colour) {
    const QPen stroke(colour, 1.6, Qt::SolidLine, Qt::RoundCap);
    switch (glyph) {
    case ButtonGlyph::Settings: DrawGearGlyph(painter, centre, 11, colour); break;
    case ButtonGlyph::Minimise:
        painter.setPen(stroke);
        painter.drawLine(centre + QPointF(-4, 3), centre + QPointF(4, 3));
        break;
    case ButtonGlyph::Close:
        painter.setPen(stroke);
        painter.drawLine(centre + QPointF(-3.5, -3.5), centre + QPointF(3.5, 3.5));
        painter.drawLine(centre + QPointF(-3.5, 3.5), centre + QPointF(3.5, -3.5));
        break;
    // The round buttons' glyphs are drawn by DrawRoundFrame; here they would leave the face empty.
    default: break;
    }
}

void DrawRoundFrame(QPainter& painter, ButtonGlyph glyph, int frame, const QRectF& cell) {
    const bool play = glyph == ButtonGlyph::Play;
    QColor light = play ? kPlay : kAccent;
    QColor deep = play ? kPlayDeep : kAccentDeep;
    if (frame == kHover) {
        light = light.lighter(120);
        deep = deep.lighter(125);
    } else if (frame == kPressed) {
        light = light.darker(125);
        deep = deep.darker(120);
    } else if (frame == kDisabled) {
        light = kControlHover;
        deep = kControl;
    }
    const QPointF shift = frame == kPressed ? QPointF(0, 1) : QPointF(0, 0);
    // The one-pixel margin leaves room for the hover halo and for the pressed shift: in a 32-pixel
    // cell the shifted disc ends exactly at the lower edge.
    const QRectF disc = cell.adjusted(1, 1, -1, -1).translated(shift);
    if (frame == kHover) {
        QColor halo = light;
        halo.setAlpha(90);
        painter.setPen(QPen(halo, 1));
        painter.setBrush(Qt::NoBrush);
        // The halo fills the outermost pixel ring, from radius 15 to 16 in a 32-pixel cell, and
        // the disc's outline ends where it begins.
        painter.drawEllipse(cell.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QLinearGradient fill(disc.topLeft(), disc.bottomLeft());
    fill.setColorAt(0, light);
    fill.setColorAt(1, deep);
    painter.setPen(QPen(deep.darker(140), 1));
    painter.setBrush(fill);
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));

    const QColor glyphColour = frame == kDisabled ? kGlyphDisabled : QColor(Qt::white);
    const QPointF centre = disc.center();
    if (play) {
        // The triangle's centre of mass lies left of its middle, by 0.06 * 12.6, about 0.8 pixels
        // here; one pixel to the right evens that out.
        DrawPlayGlyph(painter, centre + QPointF(1, 0), disc.width() * 0.42, glyphColour);
    } else if (glyph == ButtonGlyph::Confirm) {
        DrawConfirmGlyph(painter, centre, disc.width() * 0.5, glyphColour);
    } else {
        DrawCheckGlyph(painter, centre, disc.width() * 0.45, glyphColour);
    }
}

void DrawSquareFrame(QPainter& painter, ButtonGlyph glyph, int frame, const QRectF& cell) {
    // The disabled state keeps this plain fill and differs from the normal one only in its glyph
    // colour.
    QColor fill = kControl;
    if (frame == kHover) fill = glyph == ButtonGlyph::Close ? kClose : kControlHover;
    if (frame == kPressed) fill = glyph == ButtonGlyph::Close ? kClose.darker(130) : kControlPressed;
    const QPointF shift = frame == kPressed ? QPointF(0, 1) : QPointF(0, 0);
    const QRectF face = cell.adjusted(1, 1, -1, -1);
    painter.setPen(QPen(kHairline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // Only the glyph moves when pressed; the face stays where it is, unlike the round disc.
    DrawSmallGlyph(painter, glyph, face.center() + shift, GlyphColour(frame));
}

}  // namespace

QImage DrawButtonStrip(ButtonGlyph glyph, qreal scale) {
    const int side = IsRound(glyph) ? 32 : 19;
    // Round glyphs give a strip of 128 by 32 logical pixels, the others one of 76 by 19.
    Canvas canvas(QSize(side * kFrames, side), scale);
    QPainter& painter = canvas.Painter();
    for (int frame = 0; frame < kFrames; ++frame) {
        const QRectF cell(side * frame, 0, side, side);
        painter.save();
        // Without the clip, soft edges could spill into the neighbouring state's cell.
        painter.setClipRect(cell);
        if (IsRound(glyph)) {
            DrawRoundFrame(painter, glyph, frame, cell);
        } else {
            DrawSquareFrame(painter, glyph, frame, cell);
        }
        painter.restore();
    }
    return canvas.Finish();
}

}  // namespace launcher::art
