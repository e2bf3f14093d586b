// Every control-point and handle window is cut to the outline of one glyph,
// and a drawing holds many windows of the same few glyphs at the same sizes.
// Filling an outline and scanning it into rectangles is the dearest step of
// making such a window, so the region of a path that holds one text alone
// is kept and copied for every later path with the same font, text and
// place. A path with anything else in it is filled afresh as before.

#include "gdi/glyphs.h"
#include "testing.h"

#include <QFontInfo>
#include <QHash>

namespace platform::detail {

namespace {

// Far more glyphs and sizes than the editor uses; a full cache starts again
// rather than grow with whatever a caller might draw into paths.
constexpr qsizetype MaxGlyphs = 256;

QHash<QString, QRegion>& Cache()
{
    static QHash<QString, QRegion> cache;
    return cache;
}

int Reused = 0;

} // namespace

void NoteTextInPath(DCObject& dc, int elementsBefore, const QFont& font, const QString& text, QPoint at)
{
    if (elementsBefore != 0) {
        ForgetPathText(dc);
        return;
    }
    // The outline depends on the font as asked for and on the face it
    // resolves to; newlines part the fields, and only the text may hold
    // one, so two different keys never read alike.
    const QFontInfo resolved(font);
    dc.pathGlyph = font.key() + QLatin1Char('\n') + resolved.family() + QLatin1Char('\n') + resolved.styleName()
        + QLatin1Char('\n') + text + QLatin1Char('\n') + QString::number(at.x()) + QLatin1Char(',')
        + QString::number(at.y());
    dc.pathGlyphElements = dc.path.elementCount();
}

void ForgetPathText(DCObject& dc)
{
    dc.pathGlyph.clear();
    dc.pathGlyphElements = -1;
}

QRegion PathRegion(DCObject& dc)
{
    // Anything added after the text lengthens the path.
    const bool oneText = dc.pathGlyphElements >= 0 && dc.path.elementCount() == dc.pathGlyphElements;
    if (!oneText || !platform::Optimised(platform::CachedGlyphs))
        return RegionFromPath(dc.path);
    QHash<QString, QRegion>& cache = Cache();
    if (auto found = cache.constFind(dc.pathGlyph); found != cache.constEnd()) {
        ++Reused;
        return *found;
    }
    QRegion region = RegionFromPath(dc.path);
    if (cache.size() >= MaxGlyphs)
        cache.clear();
    cache.insert(dc.pathGlyph, region);
    return region;
}

} // namespace platform::detail

namespace platform {

int GlyphRegionsReused() { return detail::Reused; }

} // namespace platform
