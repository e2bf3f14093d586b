#pragma once

// SVG images read as drawings. Paths, lines, polylines, polygons, rectangles,
// circles and ellipses become the editor's kinds: straight segments lines,
// axis-aligned elliptical arcs arcs, everything else chains of cubic Bezier
// segments (quadratics raised exactly; turned or sheared arcs as cubics
// within a quarter of a pixel). Transforms, nested groups, the view box and
// <use> are applied, what display or visibility hides (by attribute, style
// or style sheet) is left out, and every point lands on the pixel whose
// square holds it. gzip-compressed images are read as well.

#include "document/DrawingFile.h"

#include <string>
#include <string_view>

namespace SvgFile {

// The namespace of the editor's own attributes in an SVG image it exports:
// kind and points, each curve's kind and control points on its path.
inline constexpr const char* DrawingNamespace = "urn:x-curve-editor:drawing";

// Reads a whole SVG file's bytes as a drawing. The result is that of
// DrawingFile::Read: the curves, or a problem and the line it is on (0 for
// the file as a whole). A file that is not well-formed XML, declares
// entities, holds nothing that can be drawn (the problem then names what it
// held), has a <use> that refers to itself or to what holds it, or goes
// beyond the drawing format's limits of size (of its text once
// uncompressed), curves and coordinates is refused. What was left
// out (text, images, gradients, clipping, other elements) is told once in
// skippedReport, one sentence with counts; it is empty when nothing was.
DrawingFile::TReadResult ReadSvg(std::string_view bytes, std::string& skippedReport);

// Whether bytes look like an SVG image rather than a drawing file: they
// begin, after any byte order mark and white space, with '<'.
bool LooksLikeSvg(std::string_view bytes);

// Reads a file's bytes as what they are, whatever the file's name: a
// drawing when they start as one, an SVG image when they look like one
// (then svg is set), and otherwise a drawing, refused by its reader.
DrawingFile::TReadResult ReadDrawingOrSvg(std::string_view bytes, std::string& skippedReport, bool& svg);

} // namespace SvgFile
