#pragma once

// Paths turned into regions, and the glyph outlines kept once rasterised
// (gdi/glyphcache.cpp). Only the layer's sources include this.

#include "gdi/dc.h"

#include <QFont>
#include <QPainterPath>
#include <QRegion>
#include <QString>

namespace platform::detail {

QRegion RegionFromPath(const QPainterPath& path);
// TextOut notes a text it puts into a path; PathRegion gives the path's
// region, from the cache when the path is exactly one such text;
// ForgetPathText clears the note when a path starts again or is used up.
void NoteTextInPath(DCObject& dc, int elementsBefore, const QFont& font, const QString& text, QPoint at);
void ForgetPathText(DCObject& dc);
QRegion PathRegion(DCObject& dc);
// Puts a text into the path at its baseline, or, when the path is empty and
// the text's outline is kept, only notes it there. Every other change to a
// path first lays a noted text out with FlushPathText.
void AddTextToPath(DCObject& dc, const QFont& font, const QString& text, QPoint cell, qreal ascent);
void FlushPathText(DCObject& dc);

} // namespace platform::detail
