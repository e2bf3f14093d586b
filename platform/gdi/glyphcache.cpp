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

#include <algorithm>
#include <vector>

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

    // The outline depends on the font as asked for and on the face it resolves
    // to; newlines part the fields, and only the text may hold one, so two
    // different keys never read alike.
    QString GlyphKey(const QFont& font, const QString& text, QPoint at)
    {
        // Naming the font and resolving its face cost more than the rest of the
        // key, and the windows use a handful of fonts, so the last few fonts'
        // parts are kept.
        struct Known {
            QFont font;
            QString part;
        };
        static std::vector<Known> known;
        auto found = std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.font == font; });
        if (found == known.end()) {
            const QFontInfo resolved(font);
            if (known.size() >= 8)
                known.erase(known.begin());
            known.push_back({ font, font.key() + QLatin1Char('\n') + resolved.family() + QLatin1Char('\n') + resolved.styleName() });
            found = std::prev(known.end());
        }
        return found->part + QLatin1Char('\n') + text + QLatin1Char('\n') + QString::number(at.x()) + QLatin1Char(',')
            + QString::number(at.y());
    }

} // namespace

void NoteTextInPath(DCObject& dc, int elementsBefore, const QFont& font, const QString& text, QPoint at)
{
    if (elementsBefore != 0) {
        ForgetPathText(dc);
        return;
    }
    dc.pathGlyph = GlyphKey(font, text, at);
    dc.pathGlyphElements = dc.path.elementCount();
}

void AddTextToPath(DCObject& dc, const QFont& font, const QString& text, QPoint cell, qreal ascent)
{
    FlushPathText(dc);
    const QPointF baseline(cell.x(), cell.y() + ascent);
    const int before = dc.path.elementCount();
    // Laying the text out is most of the cost of a glyph window's shape, and
    // a kept outline does not need it.
    if (before == 0 && platform::Optimised(platform::CachedGlyphs)) {
        QString key = GlyphKey(font, text, cell);
        if (Cache().contains(key)) {
            dc.pathGlyph = std::move(key);
            dc.pathGlyphElements = 0;
            dc.pathText = DCObject::PendingText { font, text, baseline };
            return;
        }
    }
    dc.path.addText(baseline, font, text);
    NoteTextInPath(dc, before, font, text, cell);
}

void FlushPathText(DCObject& dc)
{
    if (!dc.pathText)
        return;
    const DCObject::PendingText pending = std::move(*dc.pathText);
    dc.pathText.reset();
    dc.path.addText(pending.baseline, pending.font, pending.text);
    // The path still holds that one text alone.
    dc.pathGlyphElements = dc.path.elementCount();
}

void ForgetPathText(DCObject& dc)
{
    dc.pathGlyph.clear();
    dc.pathGlyphElements = -1;
    dc.pathText.reset();
}

QRegion PathRegion(DCObject& dc)
{
    if (!platform::Optimised(platform::CachedGlyphs))
        FlushPathText(dc);
    // Anything added after the text lengthens the path.
    const bool oneText = dc.pathGlyphElements >= 0 && dc.path.elementCount() == dc.pathGlyphElements;
    if (!oneText || !platform::Optimised(platform::CachedGlyphs))
        return RegionFromPath(dc.path);
    QHash<QString, QRegion>& cache = Cache();
    if (auto found = cache.constFind(dc.pathGlyph); found != cache.constEnd()) {
        ++Reused;
        return *found;
    }
    // The outline was let go since the text was noted.
    FlushPathText(dc);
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
