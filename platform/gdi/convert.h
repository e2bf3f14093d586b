#pragma once

// The class library's colours, fonts and cursors as Qt's. Only the layer's
// sources include this.

#include "vcl.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <string>

namespace platform::detail {

QRgb ToRgb(TColor colour);
TColor FromRgb(QRgb rgb);
QFont ToQFont(const TFont& font);
// A font as Qt's with the ascent of its cell, kept for the last few fonts
// asked about: making them was most of putting a short text into a path.
struct FontFace {
    QFont font;
    qreal ascent = 0;
};
FontFace FaceOf(const TFont& font);
Qt::CursorShape ToCursorShape(TCursor cursor);
// The family that stands in for a font face that Linux does not have.
QString MapFontFamily(const std::string& face);

} // namespace platform::detail
