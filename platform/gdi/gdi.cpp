/*
 * Backs the drawing handles: it turns colours and font descriptions into Qt's, finds the image
 * that a context draws on or is read from, and keeps pens, brushes, bitmaps, paths and regions
 * behind handles. Calls look their handle up first and report failure through the return value,
 * many also setting an error code. Bitmaps and contexts point at each other while selected, and a
 * bitmap may still owe strokes, so it has to draw them before the two are parted. A path goes from
 * BeginPath through EndPath to PathToRegion, which uses it up. Font lookups and transformed
 * regions are cached in static storage that has no lock.
 */
#include "gdi/bitmap.h"
#include "gdi/convert.h"
#include "gdi/dc.h"
#include "gdi/glyphs.h"
#include "gdi/handles.h"
#include "gdi/view.h"
#include "testing.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

#include <sys/resource.h>

using namespace platform::detail;

namespace {

// Qt's region code does not check what it allocates, and an allocation that
// fails there crashes the process. That happens under a limit of address
// space or data (ulimit -v), so under such a limit the room a region's work
// may need is proved first, by taking it and giving it back at once; the
// work then fails as the calls say they fail for want of memory. Without a
// limit nothing is done.
bool RoomForRegion(std::size_t rects)
{
    // The limits are read once, on the first call; a limit set later in the process is not
    // noticed.
    static const bool limited = [] {
        rlimit space {}, data {};
        return (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
            || (::getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY);
    }();
    if (!limited)
        return true;
    // Qt's region operations make a few copies of the rectangles they
    // combine; the rest is room for the bookkeeping around them.
    constexpr std::size_t Slack = std::size_t(1) << 20;
    // With a QRect of four ints, 1000 rectangles ask for 1048576 + 1000 * 8 * 16 = 1176576 bytes.
    // The cap of 2^26 rectangles holds the product at 2^33, so a huge count cannot wrap round to a
    // small request.
    const std::size_t bytes = Slack + std::min(rects, std::size_t(1) << 26) * 8 * sizeof(QRect);
    void* room = std::malloc(bytes);
    if (!room) {
        // The error is set here, so callers such as CombineRgn and OffsetRgn just return their own
        // failure value.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::free(room);
    return true;
}

std::size_t RectsOf(const QRegion& r) { return static_cast<std::size_t>(r.rectCount()); }

} // namespace

// ----- colours, fonts, cursors ---------------------------------------------

TColor ColorToRGB(TColor colour)
{
    // A top byte of 0xFF marks a system colour whose index is the low byte: 0xFF00000F has index
    // 15 and gives 0xF0F0F0. The value -1 has the same top byte but is let through to the mask
    // below, which makes it 0xFFFFFF; in the switch it would reach the default and turn black.
    if ((static_cast<std::uint32_t>(colour) & 0xFF000000u) == 0xFF000000u && colour != -1) {
        switch (colour & 0xFF) {
        case 5: // window
            return 0xFFFFFF;
        case 8: // window text
            return 0x000000;
        case 15: // button face
            return 0xF0F0F0;
        case 16: // button shadow
            return 0xA0A0A0;
        case 20: // button highlight
            return 0xFFFFFF;
        default:
            return 0x000000;
        }
    }
    return colour & 0xFFFFFF;
}

namespace platform::detail {

// TColor has red in its lowest byte and QRgb has it in the third, so the channels are taken apart
// and packed again: 0x0000FF becomes 0xFFFF0000. System colours are resolved first, and qRgb makes
// the result opaque.
QRgb ToRgb(TColor colour)
{
    TColor c = ColorToRGB(colour);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The way back drops the alpha, so the result has a zero top byte and can be told from
// CLR_INVALID.
TColor FromRgb(QRgb rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

namespace {

    // Qt silently substitutes another family for one it cannot provide. The name is therefore
    // compared with what QFontInfo resolved, or the substitute's glyphs would be credited to the
    // family asked about.
    bool HasGlyphs(const QString& family, const QString& glyphs)
    {
        QFont f(family);
        f.setPixelSize(19);
        QFontMetricsF m(f);
        if (QFontInfo(f).family() != family)
            return false;
        for (QChar ch : glyphs)
            if (!m.inFont(ch))
                return false;
        return true;
    }

    // Tries the preferred families in order, then every installed one, and settles for the
    // system's general font even if that lacks some of the glyphs. The search can open many fonts,
    // so its answer is kept for the life of the process. The font database needs the
    // QGuiApplication to exist before the first call.
    QString GlyphFamily()
    {
        static QString chosen = [] {
            const QString glyphs = QString::fromUtf8("■◆◤◢◥◣⊙");
            const QStringList families = QFontDatabase::families();
            for (const char* name : { "Noto Sans CJK TC", "Noto Sans CJK SC", "Noto Sans CJK JP", "WenQuanYi Zen Hei", "DejaVu Sans" })
                if (families.contains(name) && HasGlyphs(name, glyphs))
                    return QString(name);
            for (const QString& f : families)
                if (HasGlyphs(f, glyphs))
                    return f;
            return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        }();
        return chosen;
    }

    // Goes by family name alone, without testing glyphs, and keeps the first answer like
    // GlyphFamily.
    QString SansFamily()
    {
        static QString chosen = [] {
            const QStringList families = QFontDatabase::families();
            for (const char* name : { "DejaVu Sans", "Noto Sans", "Liberation Sans", "FreeSans" })
                if (families.contains(name))
                    return QString(name);
            return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        }();
        return chosen;
    }

} // namespace

// Names are compared exactly, case included: "Arial" is mapped, while "arial" goes to Qt as it
// stands. An empty name gets the sans family.
QString MapFontFamily(const std::string& face)
{
    if (face == "微軟正黑體" || face == "Microsoft JhengHei")
        return GlyphFamily();
    if (face == "MS Sans Serif" || face == "Tahoma" || face == "Arial" || face == "Segoe UI" || face.empty())
        return SansFamily();
    return QString::fromStdString(face);
}

// The font's colour and charset are not carried into the QFont; TCanvas::TextOut takes the colour
// from the TFont when it draws.
QFont ToQFont(const TFont& font)
{
    QFont f(MapFontFamily(font.GetName()));
    // Height -13 gives 13 pixels and height 20 gives 20 * 4 / 5 = 16. Heights 0 and 1 both come
    // out as 0 and are raised to 1, because Qt accepts only pixel sizes above zero.
    int h = font.GetHeight();
    // A negative height is the character height; a positive one the cell
    // height, of which the character takes about this share.
    f.setPixelSize(std::max(1, h < 0 ? -h : h * 4 / 5));
    f.setBold(font.GetStyle() & fsBold);
    f.setItalic(font.GetStyle() & fsItalic);
    f.setUnderline(font.GetStyle() & fsUnderline);
    f.setStrikeOut(font.GetStyle() & fsStrikeOut);
    return f;
}

// Keeps up to eight faces, most recently used first. Name, height and style form the key because
// they are all that ToQFont reads; if it comes to depend on another property, that has to join the
// comparison here, or fonts that differ only in it would share a face.
FontFace FaceOf(const TFont& font)
{
    struct Kept {
        std::string name;
        int height;
        int style;
        FontFace face;
    };
    static std::vector<Kept> kept;
    const bool keep = platform::Optimised(platform::CachedGlyphs);
    if (keep) {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i].height == font.GetHeight() && kept[i].style == font.GetStyle() && kept[i].name == font.GetName()) {
                // Moves the hit to the front and keeps the order of the rest: a hit on C in A, B,
                // C, D leaves C, A, B, D.
                std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return kept.front().face;
            }
        }
    }
    FontFace face;
    face.font = ToQFont(font);
    face.ascent = QFontMetricsF(face.font).ascent();
    if (keep) {
        // The last entry is the one unused for longest, since each hit moves its entry to the
        // front.
        if (kept.size() >= 8)
            kept.pop_back();
        kept.insert(kept.begin(), Kept { font.GetName(), font.GetHeight(), static_cast<int>(font.GetStyle()), face });
    }
    return face;
}

Qt::CursorShape ToCursorShape(TCursor cursor)
{
    switch (cursor) {
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crHourGlass:
        return Qt::WaitCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// ----- drawing targets -----------------------------------------------------

const WindowSurfaceCalls* RegisteredSurfaces = nullptr;

// The table is kept by pointer, not copied, so it must live as long as windows are drawn on. Null
// returns window contexts to drawing nowhere.
void RegisterWindowSurfaces(const WindowSurfaceCalls* calls) { RegisteredSurfaces = calls; }

// Ask again before each drawing: for a bitmap, Cover may draw pending strokes, replace the image
// and move its origin, which makes an origin kept from an earlier call stale. The access mode
// matters to windows alone; a bitmap goes through Cover whatever the mode.
Target TargetFor(DCObject& dc, const QRect& need, Access access)
{
    switch (dc.kind) {
    case DCObject::Window:
        return RegisteredSurfaces ? RegisteredSurfaces->target(dc, need, access) : Target {};
    case DCObject::Bitmap:
        if (!dc.bitmap || !dc.bitmap->Cover(need))
            return {};
        return Target { &dc.bitmap->image, dc.bitmap->area.topLeft() };
    default:
        return {};
    }
}

void TargetChanged(DCObject& dc, const QRect& area)
{
    // Only a window shows what is drawn on it without being asked.
    if (dc.kind == DCObject::Window && !area.isEmpty() && RegisteredSurfaces)
        RegisteredSurfaces->changed(dc, area);
}

COLORREF PixelOf(DCObject& dc, int x, int y)
{
    if (dc.kind == DCObject::Bitmap) {
        // Pixel answers the background colour for points it stores nothing for, so points off the
        // bitmap have to be refused here. Going through Pixel rather than TargetFor also lets a
        // read take pending strokes into account without enlarging the stored part.
        if (!dc.bitmap || !dc.bitmap->Bounds().contains(x, y))
            return CLR_INVALID;
        return static_cast<COLORREF>(FromRgb(dc.bitmap->Pixel(x, y)));
    }
    // A window away from home shows the drawing's pixel at its view place.
    if (dc.kind == DCObject::Window)
        if (const TViewMap* view = WindowView(dc.wnd)) {
            const TPoint at = view->ToScreen(TPoint(x, y));
            x = at.x;
            y = at.y;
        }
    Target t = TargetFor(dc, QRect(x, y, 1, 1), Access::Read);
    if (!t.image || !t.image->valid(x - t.origin.x(), y - t.origin.y()))
        return CLR_INVALID;
    return static_cast<COLORREF>(FromRgb(t.image->pixel(x - t.origin.x(), y - t.origin.y())));
}

// Fills the path into a scratch image without antialiasing and reads the covered pixels back as
// rectangles, so the region has exactly the pixels Qt would fill. With the odd-even rule, a
// contour inside another cuts a hole. Throws std::bad_alloc when the image or the region cannot be
// had.
QRegion RegionFromPath(const QPainterPath& source)
{
    QPainterPath path = source;
    path.setFillRule(Qt::OddEvenFill);
    // The box is rounded outwards and given a margin of one pixel. The margin turns even an empty
    // path's box into 2 by 2 pixels, so the path itself has to be tested for emptiness too.
    QRect box = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (box.isEmpty() || path.isEmpty())
        return QRegion();
    QImage img(box.size(), QImage::Format_ARGB32);
    if (img.isNull())
        throw std::bad_alloc();
    // A new QImage holds undefined pixels; they must start with alpha 0, since alpha is what tells
    // inside from outside below.
    img.fill(0);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-box.topLeft());
        p.fillPath(path, QColor(0, 0, 0));
    }
    // Runs of filled pixels, row by row; equal neighbouring rows share one
    // band so that the region stays compact.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> prevRuns;
    int bandTop = 0;
    // Writes each run of the finished band as one rectangle ending just above row `bottom`. A run
    // (2, 5) with bandTop 3, flushed at row 7, becomes 3 wide and 4 high, from column 2 and row 3
    // of the box.
    auto flush = [&](int bottom) {
        for (auto [x0, x1] : prevRuns)
            rects.emplace_back(box.left() + x0, box.top() + bandTop, x1 - x0, bottom - bandTop);
    };
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        // Runs are half-open pairs of columns: a row with pixels 1, 2 and 4 filled gives (1, 3)
        // and (4, 5).
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < img.width();) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            int start = x;
            while (x < img.width() && qAlpha(line[x]) != 0)
                ++x;
            runs.emplace_back(start, x);
        }
        if (runs != prevRuns) {
            // The old band has to be written before prevRuns and bandTop are replaced, as flush
            // reads both.
            flush(y);
            prevRuns = std::move(runs);
            bandTop = y;
        }
    }
    flush(img.height());
    QRegion region;
    if (!rects.empty()) {
        if (!RoomForRegion(rects.size()))
            throw std::bad_alloc();
        // setRects takes the rectangles as they are and requires them sorted by top and then left,
        // without overlaps, and with equal top and height within a band. The row-by-row scan
        // produces them in that form; a change to it must keep this order.
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    }
    return region;
}

} // namespace platform::detail

// ----- rectangles ----------------------------------------------------------

namespace {

// Rectangles may lie a margin beyond the coordinate range, so their sums
// stop only at the ends of a LONG.
LONG AddSaturated(LONG a, long long d)
{
    const long long v = static_cast<long long>(a) + d;
    return static_cast<LONG>(std::clamp<long long>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

} // namespace

// Negative amounts shrink the rectangle, and nothing stops the edges from crossing: 0 to 10
// inflated by -6 runs from 6 to 4.
BOOL InflateRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    // The amount is widened before it is negated, because the lowest int has no positive
    // counterpart in int.
    rect->Left = AddSaturated(rect->Left, -static_cast<long long>(dx));
    rect->Top = AddSaturated(rect->Top, -static_cast<long long>(dy));
    rect->Right = AddSaturated(rect->Right, dx);
    rect->Bottom = AddSaturated(rect->Bottom, dy);
    return TRUE;
}

// Each edge stops at the limit on its own, so a rectangle pushed against the end of the range
// loses width or height.
BOOL OffsetRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->Left = AddSaturated(rect->Left, dx);
    rect->Right = AddSaturated(rect->Right, dx);
    rect->Top = AddSaturated(rect->Top, dy);
    rect->Bottom = AddSaturated(rect->Bottom, dy);
    return TRUE;
}

// The right and bottom edges lie outside: a rectangle from 0 to 10 contains 9 but not 10. Empty or
// crossed rectangles contain no point, and a null rectangle gives FALSE.
BOOL PtInRect(const RECT* rect, POINT pt)
{
    return rect && pt.x >= rect->Left && pt.x < rect->Right && pt.y >= rect->Top && pt.y < rect->Bottom;
}

// ----- device contexts -------------------------------------------------------

HDC CreateDC(const char* driver, const char*, const char*, const void*)
{
    // The driver name is compared without regard to case; the other arguments are ignored.
    if (!driver || strcasecmp(driver, "DISPLAY") != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = std::make_unique<DCObject>();
    dc->kind = DCObject::Display;
    return RegisterDC(std::move(dc));
}

BOOL DeleteDC(HDC dc)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return FALSE;
    // Window DCs are released, and a bitmap's DC goes with its bitmap.
    if (d->kind != DCObject::Display && !d->memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (d->memory) {
        // What it held is let go: the bitmap draws what it still owes first.
        if (GdiObject* b = d->selectedBitmap ? GdiObjectFromHandle(d->selectedBitmap) : nullptr) {
            // Rasterise finds its context through the bitmap's dc and has already emptied the
            // pending list by then. With dc cleared first, the strokes would be dropped undrawn.
            b->bitmap->Rasterise();
            b->bitmap->dc = nullptr;
            --b->selections;
        }
        if (GdiObject* p = d->selectedPen ? GdiObjectFromHandle(d->selectedPen) : nullptr)
            --p->selections;
    }
    UnregisterDC(dc);
    return TRUE;
}

HDC CreateCompatibleDC(HDC)
{
    // The argument is ignored. The new context has no bitmap, so TargetFor gives it a null image
    // until SelectObject supplies one.
    auto dc = std::make_unique<DCObject>();
    dc->kind = DCObject::Bitmap;
    dc->memory = true;
    return RegisterDC(std::move(dc));
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    // Pixels are stored only where something is drawn, but an image of the
    // whole must still be possible to make when it is saved.
    constexpr int MaxSide = 32767;
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_unique<GdiObject>();
    object->kind = GdiObject::Bitmap;
    object->bitmap = std::make_unique<TBitmap::Impl>();
    object->bitmap->Resize(width, height);
    return static_cast<HBITMAP>(RegisterGdiObject(std::move(object)));
}

HPEN CreatePen(int style, int width, COLORREF colour)
{
    // The table is indexed by the PS_ value, so its order must follow those constants from
    // PS_SOLID to PS_NULL; the range check below guards the index.
    static constexpr TPenStyle styles[] = { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
    if (style < PS_SOLID || style > PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_unique<GdiObject>();
    object->kind = GdiObject::Pen;
    // Masking off the top byte keeps ColorToRGB from taking the value for a system colour. Widths
    // of zero or less become one pixel.
    object->pen = PenParams { ToRgb(static_cast<TColor>(colour & 0xFFFFFF)), styles[style], std::max(width, 1), pmCopy };
    return static_cast<HPEN>(RegisterGdiObject(std::move(object)));
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    auto object = std::make_unique<GdiObject>();
    object->kind = GdiObject::Brush;
    object->brush = ToRgb(static_cast<TColor>(colour & 0xFFFFFF));
    return static_cast<HBRUSH>(RegisterGdiObject(std::move(object)));
}

// Returns the handle selected before, which is null for the first pen or bitmap, so null by itself
// does not prove failure. Each selection is counted on the object, and DeleteObject refuses while
// the count is above zero. Brushes are not selected; FillRect takes them by handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    DCObject* d = DCFromHandle(dc);
    GdiObject* o = d ? GdiObjectFromHandle(object) : nullptr;
    if (!o)
        return nullptr;
    if (!d->memory || o->kind == GdiObject::Brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (o->kind == GdiObject::Pen) {
        // Lowering the old count before raising the new one also works when the same pen is
        // selected again: 1 goes to 0 and back to 1. The pen's values are copied into the context,
        // where the drawing calls read them.
        const HGDIOBJ previous = d->selectedPen;
        if (GdiObject* p = previous ? GdiObjectFromHandle(previous) : nullptr)
            --p->selections;
        ++o->selections;
        d->pen = o->pen;
        d->selectedPen = object;
        return previous;
    }
    // This must come before the test of the count: the bitmap's own selection here already makes
    // it 1, and selecting it again would be refused.
    if (d->selectedBitmap == object)
        return object;
    // A bitmap is drawn on through one context at a time.
    if (o->selections > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HGDIOBJ previous = d->selectedBitmap;
    if (GdiObject* b = previous ? GdiObjectFromHandle(previous) : nullptr) {
        // The old bitmap must draw its pending strokes while its dc and the context's bitmap
        // pointer still lead to each other, because the strokes are drawn through this context.
        b->bitmap->Rasterise();
        b->bitmap->dc = nullptr;
        --b->selections;
    }
    ++o->selections;
    o->bitmap->dc = dc;
    d->bitmap = o->bitmap.get();
    d->selectedBitmap = object;
    d->bezierKey.clear();
    d->bezierFlat.reset();
    return previous;
}

// Returns the previous mode, or 0 on failure, which is neither mode's value. A canvas sets mode
// and colour anew from its brush before it draws lines and curves, overwriting what was set here.
int SetBkMode(HDC dc, int mode)
{
    DCObject* d = DCFromHandle(dc);
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) {
        if (d)
            SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = d->bkMode;
    d->bkMode = mode;
    return old;
}

int GetBkMode(HDC dc)
{
    DCObject* d = DCFromHandle(dc);
    return d ? d->bkMode : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return CLR_INVALID;
    const COLORREF old = d->bkColour;
    // The top byte is dropped, so a stored colour cannot equal CLR_INVALID and the returned old
    // colour stays distinct from failure.
    d->bkColour = colour & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC dc)
{
    DCObject* d = DCFromHandle(dc);
    return d ? d->bkColour : CLR_INVALID;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return CLR_INVALID;
    return PixelOf(*d, x, y);
}

// Pixels are in rows from the top, (x, y) at index y * width + x: at width 4, pixel (1, 2) is
// number 9. Negative sizes count as zero, and pixels that cannot be read stay CLR_INVALID.
std::vector<COLORREF> platform::PixelsOf(HDC dc, int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<COLORREF> pixels(std::size_t(width) * std::size_t(height), CLR_INVALID);
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return pixels;
    COLORREF* out = pixels.data();
    if (d->kind == DCObject::Window) {
        // A window's reads all come from its one surface, brought up to date
        // by the first of them; the rest only read it.
        const Target t = TargetFor(*d, QRect(0, 0, width, height), Access::Read);
        if (!t.image)
            return pixels;
        // The output pointer advances in the loop header, so a pixel outside the image is skipped
        // yet keeps its place.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, ++out)
                if (const QPoint at = QPoint(x, y) - t.origin; t.image->valid(at))
                    *out = static_cast<COLORREF>(FromRgb(t.image->pixel(at)));
        return pixels;
    }
    // On a bitmap with pending strokes, up to eight reads within their box are answered by
    // PendingPixel; the next one makes Pixel rasterise, and the rest come from the stored image.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *out++ = PixelOf(*d, x, y);
    return pixels;
}

// ----- paths and regions -----------------------------------------------------

BOOL BeginPath(HDC dc)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return FALSE;
    // While inPath is set, the canvas's lines, curves and text are added to the path instead of
    // being drawn. Beginning again discards whatever path was there.
    d->inPath = true;
    d->pathReady = false;
    d->path = QPainterPath();
    ForgetPathText(*d);
    return TRUE;
}

BOOL EndPath(HDC dc)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return FALSE;
    if (!d->inPath) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return FALSE;
    }
    // Canvas drawing reaches the image again from here on, and pathReady allows one PathToRegion.
    d->inPath = false;
    d->pathReady = true;
    return TRUE;
}

HRGN PathToRegion(HDC dc)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return nullptr;
    if (!d->pathReady) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return nullptr;
    }
    // The path is used up whether or not the conversion succeeds; another call fails until a new
    // path has been begun and ended.
    d->pathReady = false;
    QRegion region;
    try {
        region = PathRegion(*d);
    } catch (const std::bad_alloc&) {
        // The exception stops here, so callers see a null handle and an error code, and the
        // context is left without a half-used path.
        d->path = QPainterPath();
        ForgetPathText(*d);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    d->path = QPainterPath();
    ForgetPathText(*d);
    return RegisterRegion(std::move(region));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    // Corners may come in either order, and right and bottom are exclusive: (10, 0, 0, 5) covers
    // columns 0 to 9 and rows 0 to 4. With zero width or height the QRect is invalid, and the
    // caller still gets a handle, to an empty region.
    QRect r(QPoint(std::min(left, right), std::min(top, bottom)), QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
    if (!RoomForRegion(1))
        return nullptr;
    return RegisterRegion(r.isValid() ? QRegion(r) : QRegion());
}

namespace {

int RegionType(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    RegionObject* d = RegionFromHandle(dest);
    RegionObject* a = RegionFromHandle(src1);
    // A copy ignores src2, so `a` stands in for it and passes the null check. The destination may
    // also be one of the sources, since each result is complete before it is assigned.
    RegionObject* b = mode == RGN_COPY ? a : RegionFromHandle(src2);
    if (!d || !a || !b)
        return ERROR;
    if (!RoomForRegion(RectsOf(a->region) + RectsOf(b->region)))
        return ERROR;
    switch (mode) {
    case RGN_AND:
        d->region = a->region.intersected(b->region);
        break;
    case RGN_OR:
        d->region = a->region.united(b->region);
        break;
    case RGN_XOR:
        d->region = a->region.xored(b->region);
        break;
    case RGN_DIFF:
        d->region = a->region.subtracted(b->region);
        break;
    case RGN_COPY:
        d->region = a->region;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    return RegionType(d->region);
}

DWORD GetRegionData(HRGN rgn, DWORD count, RGNDATA* data)
{
    RegionObject* r = RegionFromHandle(rgn);
    if (!r)
        return 0;
    // Callers first pass null data to learn the size, then call again with a buffer that large;
    // three rectangles need the header plus three RECTs.
    const DWORD rectBytes = static_cast<DWORD>(r->region.rectCount()) * sizeof(RECT);
    const DWORD size = sizeof(RGNDATAHEADER) + rectBytes;
    if (!data)
        return size;
    if (count < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    QRect b = r->region.boundingRect();
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(r->region.rectCount());
    data->rdh.nRgnSize = rectBytes;
    // QRect's right() and bottom() name the last pixel inside, while a RECT's edges lie one past
    // it: a width of 10 from 0 has right() 9 and is written as 10.
    data->rdh.rcBound = b.isEmpty() ? TRect() : TRect(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
    char* out = data->Buffer;
    for (const QRect& q : r->region) {
        RECT rc(q.left(), q.top(), q.right() + 1, q.bottom() + 1);
        // Buffer is a run of chars with no promise of RECT alignment, hence the copy through a
        // local.
        std::memcpy(out, &rc, sizeof rc);
        out += sizeof rc;
    }
    return size;
}

namespace {

// Building a region rectangle by rectangle and turning it are costly, and
// every point window and transform handle of every curve makes one of the
// same few glyph regions by one of the same few transforms: each result is
// kept, by the transform's numbers and the rectangles as given.
std::string RegionKey(const XFORM* x, const char* rects, std::size_t bytes)
{
    // The key is a flag byte, the transform's bytes (zeros if there is none) and the rectangles'
    // bytes. The flag separates no transform from one that is all zeros. Bytes are compared, so
    // 0.0 and -0.0 give different keys, which costs a repeated computation but no wrong answer.
    std::string key(1 + sizeof(XFORM) + bytes, '\0');
    key[0] = x ? 1 : 0;
    if (x)
        std::memcpy(key.data() + 1, x, sizeof(XFORM));
    std::memcpy(key.data() + 1 + sizeof(XFORM), rects, bytes);
    return key;
}

std::unordered_map<std::string, QRegion>& KeptRegions()
{
    static std::unordered_map<std::string, QRegion> kept;
    return kept;
}

} // namespace

HRGN ExtCreateRegion(const XFORM* xform, DWORD count, const RGNDATA* data)
{
    // The header size is tested before it is subtracted, because the unsigned difference would
    // wrap. Dividing the remaining bytes, rather than multiplying nCount, keeps a huge count from
    // overflowing past the check.
    if (!data || count < sizeof(RGNDATAHEADER) || data->rdh.dwSize != sizeof(RGNDATAHEADER) || data->rdh.iType != RDH_RECTANGLES
        || data->rdh.nCount > (count - sizeof(RGNDATAHEADER)) / sizeof(RECT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool keep = platform::Optimised(platform::CachedGlyphs);
    std::string key;
    if (keep) {
        // The lookup may precede the check of the transform because regions are stored after that
        // check has passed. Each handle gets its own QRegion, so moving one later does not alter
        // the kept one.
        key = RegionKey(xform, data->Buffer, data->rdh.nCount * sizeof(RECT));
        if (auto at = KeptRegions().find(key); at != KeptRegions().end())
            return RegisterRegion(at->second);
    }
    // A turned rectangle becomes a staircase of many.
    if (!RoomForRegion(std::size_t(data->rdh.nCount) * (xform ? 64 : 1)))
        return nullptr;
    QRegion region;
    const char* in = data->Buffer;
    for (DWORD i = 0; i < data->rdh.nCount; ++i, in += sizeof(RECT)) {
        RECT rc;
        std::memcpy(&rc, in, sizeof rc);
        // Empty and crossed rectangles are skipped and add nothing.
        if (rc.Right > rc.Left && rc.Bottom > rc.Top)
            region += QRect(rc.Left, rc.Top, rc.Right - rc.Left, rc.Bottom - rc.Top);
    }
    if (xform) {
        const XFORM& x = *xform;
        // Finiteness needs its own test: a NaN determinant does not compare equal to 0, so the
        // test for collapse would let it through.
        bool finite = std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22)
            && std::isfinite(x.eDx) && std::isfinite(x.eDy);
        // A transform that collapses the plane onto a line or a point makes
        // no region.
        if (!finite || double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21 == 0.0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // QTransform uses the same row-vector layout as XFORM, so the numbers go over in order:
        // the new x is eM11 * x + eM21 * y + eDx.
        QTransform t(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
        if (!t.isIdentity())
            region = t.map(region);
    }
    if (keep) {
        // A full cache is emptied outright rather than trimmed, so no record of use is needed.
        if (KeptRegions().size() >= 256)
            KeptRegions().clear();
        KeptRegions().emplace(std::move(key), region);
    }
    return RegisterRegion(std::move(region));
}

int GetRgnBox(HRGN rgn, RECT* rect)
{
    RegionObject* r = RegionFromHandle(rgn);
    if (!r || !rect)
        return ERROR;
    QRect b = r->region.boundingRect();
    *rect = r->region.isEmpty() ? TRect() : TRect(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
    return RegionType(r->region);
}

int OffsetRgn(HRGN rgn, int dx, int dy)
{
    RegionObject* r = RegionFromHandle(rgn);
    if (!r)
        return ERROR;
    if (r->owner) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    // QRegion shares its rectangles between copies, such as the kept ones, so moving it may first
    // have to duplicate them.
    if (!RoomForRegion(RectsOf(r->region)))
        return ERROR;
    r->region.translate(dx, dy);
    return RegionType(r->region);
}

BOOL PtInRegion(HRGN rgn, int x, int y)
{
    RegionObject* r = RegionFromHandle(rgn);
    return r && r->region.contains(QPoint(x, y));
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (IsGdiObjectHandle(object)) {
        GdiObject* o = GdiObjectFromHandle(object);
        if (!o)
            return FALSE;
        // A selected pen or bitmap cannot be deleted; another must be selected in its place, or
        // the context deleted, before this succeeds.
        if (o->selections > 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        UnregisterGdiObject(object);
        return TRUE;
    }
    auto rgn = static_cast<HRGN>(object);
    RegionObject* r = RegionFromHandle(rgn);
    if (!r)
        return FALSE;
    // A region that a window has taken over is the window's to free.
    if (r->owner) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    UnregisterRegion(rgn);
    return TRUE;
}

BOOL CombineTransform(XFORM* result, const XFORM* a, const XFORM* b)
{
    if (!result || !a || !b) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The result applies `a` first and then `b`. If `a` moves by 10 and `b` doubles x, eDx is 10 *
    // 2 + 0 = 20; the other way round it is 10. Building it in a local lets `result` be the same
    // object as `a` or `b`.
    XFORM t;
    t.eM11 = a->eM11 * b->eM11 + a->eM12 * b->eM21;
    t.eM12 = a->eM11 * b->eM12 + a->eM12 * b->eM22;
    t.eM21 = a->eM21 * b->eM11 + a->eM22 * b->eM21;
    t.eM22 = a->eM21 * b->eM12 + a->eM22 * b->eM22;
    t.eDx = a->eDx * b->eM11 + a->eDy * b->eM21 + b->eDx;
    t.eDy = a->eDx * b->eM12 + a->eDy * b->eM22 + b->eDy;
    *result = t;
    return TRUE;
}
