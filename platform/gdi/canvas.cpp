#include "gdi/bitmap.h"
#include "gdi/convert.h"
#include "gdi/glyphs.h"
#include "gdi/handles.h"
#include "gdi/lines.h"
#include "testing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace platform::detail;

// ----- fonts, pens, brushes ------------------------------------------------

TFont::TFont() = default;

void TFont::Assign(const TPersistent* source)
{
    if (auto* f = dynamic_cast<const TFont*>(source)) {
        FName = f->FName;
        FHeight = f->FHeight;
        FColor = f->FColor;
        FCharset = f->FCharset;
        FStyle = f->FStyle;
        Changed();
    }
}

void TFont::SetName(std::string v)
{
    FName = std::move(v);
    Changed();
}

// Sizes are points at 96 pixels per inch: the height in pixels is the size
// times 96/72, rounded, as a character height (negative).
int TFont::GetSize() const { return static_cast<int>(std::lround(-static_cast<double>(FHeight) * 72.0 / PixelsPerInch)); }

void TFont::SetSize(int v)
{
    FHeight = -static_cast<int>(std::lround(static_cast<double>(v) * PixelsPerInch / 72.0));
    Changed();
}

void TFont::SetHeight(int v)
{
    FHeight = v;
    Changed();
}

void TFont::SetColor(TColor v)
{
    FColor = v;
    Changed();
}

void TFont::SetCharset(TFontCharset v)
{
    FCharset = v;
    Changed();
}

void TFont::SetStyle(TFontStyles v)
{
    FStyle = v;
    Changed();
}

void TPen::Assign(const TPersistent* source)
{
    if (auto* p = dynamic_cast<const TPen*>(source)) {
        FColor = p->FColor;
        FStyle = p->FStyle;
        FWidth = p->FWidth;
        FMode = p->FMode;
        Changed();
    }
}

void TPen::SetColor(TColor v)
{
    FColor = v;
    Changed();
}

void TPen::SetStyle(TPenStyle v)
{
    FStyle = v;
    Changed();
}

void TPen::SetWidth(int v)
{
    FWidth = std::max(v, 0);
    Changed();
}

void TPen::SetMode(TPenMode v)
{
    FMode = v;
    Changed();
}

void TBrush::Assign(const TPersistent* source)
{
    if (auto* b = dynamic_cast<const TBrush*>(source)) {
        FColor = b->FColor;
        FStyle = b->FStyle;
        Changed();
    }
}

void TBrush::SetColor(TColor v)
{
    FColor = v;
    Changed();
}

void TBrush::SetStyle(TBrushStyle v)
{
    FStyle = v;
    Changed();
}

// ----- canvas --------------------------------------------------------------

namespace platform::detail {
int CanvasCount = 0;
}

TCanvas::TCanvas()
    : Pen(new TPen)
    , Brush(new TBrush)
    , Font(new TFont)
{
    ++platform::detail::CanvasCount;
}

TCanvas::~TCanvas()
{
    --platform::detail::CanvasCount;
    delete Pen;
    delete Brush;
    delete Font;
}

void TCanvas::SetHandle(HDC dc) { FHandle = dc; }

namespace {

PenParams ParamsOf(const TPen& pen) { return PenParams { ToRgb(pen.GetColor()), pen.GetStyle(), pen.GetWidth(), pen.GetMode() }; }

// Before lines and curves the canvas hands its brush to the context as the
// background: its colour, opaque when the brush is solid. Styled pens fill
// their gaps with it.
void BrushAsBackground(HDC dc, const TBrush& brush)
{
    SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(brush.GetColor())));
    SetBkMode(dc, brush.GetStyle() == bsSolid ? OPAQUE : TRANSPARENT);
}

std::shared_ptr<const FlatPath> MakeFlat(std::vector<QPointF> points)
{
    auto flat = std::make_shared<FlatPath>();
    if (!points.empty()) {
        qreal left = points.front().x(), right = left, top = points.front().y(), bottom = top;
        for (const QPointF& p : points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        // Points may lie far beyond the surface; the box stays inside int.
        auto whole = [](qreal v) { return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9)); };
        flat->bounds
            = QRect(QPoint(whole(std::floor(left)), whole(std::floor(top))), QPoint(whole(std::ceil(right)), whole(std::ceil(bottom))));
    }
    flat->points = std::move(points);
    return flat;
}

// The flattened path for these numbers, from the context's last one when
// they are the same.
template <class Flatten>
std::shared_ptr<const FlatPath> Flattened(
    std::vector<int>& lastKey, std::shared_ptr<const FlatPath>& last, std::vector<int> key, Flatten flatten)
{
    if (!platform::Optimised(platform::FlattenOnce))
        return MakeFlat(flatten());
    if (last && key == lastKey)
        return last;
    last = MakeFlat(flatten());
    lastKey = std::move(key);
    return last;
}

// Only wide solid copy pens are put off: they leave the dash phase as it
// was, so what they draw does not depend on when it is drawn.
bool Deferrable(const PenParams& pen) { return pen.width > 1 && pen.style == psSolid && pen.mode == pmCopy; }

void Stroke(DCObject& d, const std::shared_ptr<const FlatPath>& path, const PenParams& pen, bool continueFromPen)
{
    if (d.kind == DCObject::Bitmap && d.bitmap && platform::Optimised(platform::LazyBitmaps) && Deferrable(pen)
        && path->points.size() >= 2) {
        d.bitmap->Record(PendingStroke { path, pen, continueFromPen, d.dashPhase });
        if (!continueFromPen)
            d.dashPhase = 0;
        return;
    }
    if (d.kind == DCObject::Window && RecordStroke(d, path, pen, continueFromPen))
        return;
    DrawPolyline(d, path->points, pen, continueFromPen);
}

} // namespace

TPoint TCanvas::GetPenPos() const
{
    DCObject* d = DCFromHandle(FHandle);
    return d ? TPoint(d->pos.x(), d->pos.y()) : TPoint();
}

void TCanvas::SetPenPos(TPoint p) { MoveTo(p.x, p.y); }

void TCanvas::MoveTo(int x, int y)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    d->pos = QPoint(x, y);
    d->dashPhase = 0;
    if (d->inPath) {
        FlushPathText(*d);
        d->path.moveTo(x, y);
    }
}

void TCanvas::LineTo(int x, int y)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    if (d->inPath) {
        FlushPathText(*d);
        d->path.lineTo(x, y);
    } else {
        BrushAsBackground(FHandle, *Brush);
        Stroke(*d, MakeFlat({ QPointF(d->pos), QPointF(x, y) }), ParamsOf(*Pen), true);
    }
    d->pos = QPoint(x, y);
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    if (d->inPath) {
        FlushPathText(*d);
        std::vector<QPointF> pts = FlattenArc(x1, y1, x2, y2, x3, y3, x4, y4);
        d->path.moveTo(pts.front());
        for (const QPointF& p : pts)
            d->path.lineTo(p);
        return;
    }
    // The arc is drawn in one run with its own dash phase; the pen position
    // stays where it was.
    BrushAsBackground(FHandle, *Brush);
    if (d->kind == DCObject::Window && RecordArc(*d, { x1, y1, x2, y2, x3, y3, x4, y4 }, ParamsOf(*Pen)))
        return;
    // A wide arc on a bitmap waits with the lines until a pixel is read.
    const PenParams pen = ParamsOf(*Pen);
    if (d->kind == DCObject::Bitmap && d->bitmap && platform::Optimised(platform::LazyBitmaps) && Deferrable(pen)) {
        PendingStroke arc;
        arc.pen = pen;
        arc.isArc = true;
        arc.arc = { x1, y1, x2, y2, x3, y3, x4, y4 };
        d->bitmap->Record(std::move(arc));
        return;
    }
    DrawArc(*d, x1, y1, x2, y2, x3, y3, x4, y4, ParamsOf(*Pen));
}

void TCanvas::PolyBezierTo(const TPoint* points, int count)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d || !points || count <= 0 || count % 3 != 0)
        return;
    // Drawing flattens only what the pen can reach; a path keeps the whole
    // curve. What is reached is part of the key of the kept flattening.
    const std::optional<QRectF> reach = d->inPath ? std::nullopt : PenReach(*d, Pen->Width);
    std::vector<int> key { d->pos.x(), d->pos.y(), reach.has_value() };
    if (reach) {
        const QRect r = reach->toRect();
        key.insert(key.end(), { r.left(), r.top(), r.width(), r.height() });
    }
    key.reserve(key.size() + 2 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        key.push_back(points[i].x);
        key.push_back(points[i].y);
    }
    const QPointF start(d->pos);
    const auto flat = Flattened(d->bezierKey, d->bezierFlat, std::move(key), [&] { return FlattenBeziers(start, points, count, reach); });
    const std::vector<QPointF>& pts = flat->points;
    if (d->inPath) {
        FlushPathText(*d);
        for (std::size_t i = 1; i < pts.size(); ++i)
            d->path.lineTo(pts[i]);
    } else {
        BrushAsBackground(FHandle, *Brush);
        Stroke(*d, flat, ParamsOf(*Pen), true);
    }
    d->pos = QPoint(points[count - 1].x, points[count - 1].y);
}

// ----- the window services' drawing on memory contexts ---------------------

// The same walks as the canvas's, with the pen selected into the context:
// a drawing made either way has the same pixels.

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return FALSE;
    if (previous)
        *previous = TPoint(d->pos.x(), d->pos.y());
    d->pos = QPoint(x, y);
    d->dashPhase = 0;
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return FALSE;
    if (!d->memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Stroke(*d, MakeFlat({ QPointF(d->pos), QPointF(x, y) }), d->pen, true);
    d->pos = QPoint(x, y);
    return TRUE;
}

BOOL Arc(HDC dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return FALSE;
    if (!d->memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (d->bitmap && platform::Optimised(platform::LazyBitmaps) && Deferrable(d->pen)) {
        PendingStroke arc;
        arc.pen = d->pen;
        arc.isArc = true;
        arc.arc = { x1, y1, x2, y2, x3, y3, x4, y4 };
        d->bitmap->Record(std::move(arc));
        return TRUE;
    }
    DrawArc(*d, x1, y1, x2, y2, x3, y3, x4, y4, d->pen);
    return TRUE;
}

BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count)
{
    DCObject* d = DCFromHandle(dc);
    if (!d)
        return FALSE;
    if (!d->memory || !points || count == 0 || count % 3 != 0 || count > 3 * 65536) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int n = static_cast<int>(count);
    const std::optional<QRectF> reach = PenReach(*d, d->pen.width);
    std::vector<int> key { d->pos.x(), d->pos.y(), reach.has_value() };
    if (reach) {
        const QRect r = reach->toRect();
        key.insert(key.end(), { r.left(), r.top(), r.width(), r.height() });
    }
    for (int i = 0; i < n; ++i) {
        key.push_back(points[i].x);
        key.push_back(points[i].y);
    }
    const QPointF start(d->pos);
    const auto flat = Flattened(d->bezierKey, d->bezierFlat, std::move(key), [&] { return FlattenBeziers(start, points, n, reach); });
    Stroke(*d, flat, d->pen, true);
    d->pos = QPoint(points[n - 1].x, points[n - 1].y);
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    DCObject* d = DCFromHandle(dc);
    GdiObject* b = d ? GdiObjectFromHandle(brush) : nullptr;
    if (!b || !rect)
        return 0;
    if (!d->memory || b->kind != GdiObject::Brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const QRect r(QPoint(std::min(rect->Left, rect->Right), std::min(rect->Top, rect->Bottom)),
        QPoint(std::max(rect->Left, rect->Right) - 1, std::max(rect->Top, rect->Bottom) - 1));
    if (r.isEmpty() || !d->bitmap)
        return 1;
    if (r.contains(d->bitmap->Bounds())) {
        d->bitmap->Clear(b->brush);
        return 1;
    }
    const Target t = TargetFor(*d, r);
    if (t.image) {
        const QRect local = r.translated(-t.origin) & t.image->rect();
        QPainter p(t.image);
        p.fillRect(local, QColor::fromRgb(b->brush));
    }
    return 1;
}

QImage TBitmap::Impl::Whole()
{
    Rasterise();
    // Only the part drawn on is stored; the rest is the background.
    QImage whole(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    if (whole.isNull())
        return whole;
    whole.fill(background);
    if (!image.isNull()) {
        QPainter painter(&whole);
        painter.drawImage(area.topLeft(), image);
    }
    return whole;
}

void TCanvas::FillRect(const TRect& rect)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d || Brush->Style() == bsClear)
        return;
    const QRect r(QPoint(std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom)),
        QPoint(std::max(rect.Left, rect.Right) - 1, std::max(rect.Top, rect.Bottom) - 1));
    const QRgb colour = ToRgb(Brush->Color);
    if (d->kind == DCObject::Bitmap && d->bitmap && r.contains(d->bitmap->Bounds())) {
        // The whole bitmap becomes one colour: nothing needs storing.
        d->bitmap->Clear(colour);
        return;
    }
    const Target t = TargetFor(*d, r);
    if (!t.image)
        return;
    const QRect local = r.translated(-t.origin) & t.image->rect();
    if (local.isEmpty())
        return;
    {
        QPainter p(t.image);
        p.fillRect(local, QColor::fromRgb(colour));
    }
    TargetChanged(*d, local.translated(t.origin));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    FillRect(TRect(x1, y1, x2, y2));
    int px = PenPos().x, py = PenPos().y;
    MoveTo(x1, y1);
    LineTo(x2 - 1, y1);
    LineTo(x2 - 1, y2 - 1);
    LineTo(x1, y2 - 1);
    LineTo(x1, y1);
    MoveTo(px, py);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    const QRect r(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
    const Target t = TargetFor(*d, r.adjusted(-1, -1, 1, 1));
    if (!t.image)
        return;
    {
        QPainter p(t.image);
        p.translate(-t.origin);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor::fromRgb(ToRgb(Pen->Color)));
        if (Brush->Style() == bsSolid)
            p.setBrush(QColor::fromRgb(ToRgb(Brush->Color)));
        p.drawEllipse(r);
    }
    TargetChanged(*d, r.adjusted(-1, -1, 1, 1));
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    const FontFace face = FaceOf(*Font);
    QFont font = face.font;
    QString s = QString::fromStdString(text);
    if (d->inPath) {
        // The outlines of the text, with the top-left of its cell at (x, y).
        AddTextToPath(*d, font, s, QPoint(x, y), face.ascent);
        return;
    }
    QFontMetricsF m(font);
    const QRect cell(x, y, static_cast<int>(std::ceil(m.horizontalAdvance(s))), static_cast<int>(std::ceil(m.height())));
    const Target t = TargetFor(*d, cell);
    if (!t.image)
        return;
    {
        QPainter p(t.image);
        p.translate(-t.origin);
        if (d->bkMode == OPAQUE && Brush->Style() == bsSolid)
            p.fillRect(cell, QColor::fromRgb(ToRgb(Brush->Color)));
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        p.setPen(QColor::fromRgb(ToRgb(Font->Color)));
        p.drawText(QPointF(x, y + m.ascent()), s);
    }
    TargetChanged(*d, cell);
}

TColor TCanvas::GetPixel(int x, int y) const { return static_cast<TColor>(::GetPixel(FHandle, x, y)); }

void TCanvas::SetPixel(int x, int y, TColor colour)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    const Target t = TargetFor(*d, QRect(x, y, 1, 1));
    if (!t.image || !t.image->valid(x - t.origin.x(), y - t.origin.y()))
        return;
    t.image->setPixel(x - t.origin.x(), y - t.origin.y(), ToRgb(colour));
    TargetChanged(*d, QRect(x, y, 1, 1));
}

// ----- bitmap ----------------------------------------------------------------

TBitmap::TBitmap()
    : FImpl(std::make_unique<Impl>())
{
}

TBitmap::~TBitmap()
{
    delete FCanvas;
    if (FImpl->dc)
        UnregisterDC(FImpl->dc);
}

int TBitmap::GetWidth() const { return FImpl->width; }
int TBitmap::GetHeight() const { return FImpl->height; }

// Bitmaps of every pixel format are kept as 32-bit RGB inside: it draws
// fastest, and each pixel still holds exactly one 24-bit colour.
bool TBitmap::Impl::Cover(const QRect& need)
{
    // Anything drawn directly goes over what is pending, and leaves the
    // stored part more than its recipe.
    if (!rasterising) {
        Rasterise();
        exact = false;
    }
    const QRect wanted = need & Bounds();
    if (wanted.isEmpty())
        return false;
    if (area.contains(wanted))
        return true;
    // Grow in steps of 64 pixels so that a curve drawn piece by piece does
    // not copy its image for every piece.
    QRect grown = area.isEmpty() ? wanted : (area | wanted);
    grown.setLeft(grown.left() & ~63);
    grown.setTop(grown.top() & ~63);
    grown.setRight(grown.right() | 63);
    grown.setBottom(grown.bottom() | 63);
    grown &= Bounds();
    QImage next;
    if (image.isNull() && spare.size() == grown.size())
        next = std::move(spare);
    else
        next = QImage(grown.size(), QImage::Format_RGB32);
    if (next.isNull())
        return false;
    next.fill(background);
    if (!image.isNull()) {
        QPainter p(&next);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(area.topLeft() - grown.topLeft(), image);
    }
    image = std::move(next);
    area = grown;
    return true;
}

void TBitmap::Impl::Clear(QRgb colour)
{
    pending.clear();
    pendingBox = QRect();
    if (exact && !recipe.empty() && !image.isNull()) {
        // The pixels of a known drawing: the same drawing after this clear
        // takes them back instead of drawing again.
        keptRecipe = std::move(recipe);
        keptImage = std::move(image);
        keptArea = area;
        keptBackground = background;
        spare = QImage();
    } else if (!image.isNull()) {
        // The buffer is kept for the next drawing, which usually covers a
        // part of the same size.
        spare = std::move(image);
    }
    recipe.clear();
    exact = true;
    background = 0xFF000000u | colour;
    image = QImage();
    area = QRect();
}

namespace {

bool SameStrokes(const std::vector<PendingStroke>& a, const std::vector<PendingStroke>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const PendingStroke &x = a[i], &y = b[i];
        if (x.pen.colour != y.pen.colour || x.pen.style != y.pen.style || x.pen.width != y.pen.width || x.pen.mode != y.pen.mode
            || x.continueFromPen != y.continueFromPen || x.phase != y.phase || x.isArc != y.isArc)
            return false;
        if (x.isArc ? x.arc != y.arc : (x.path != y.path && x.path->points != y.path->points))
            return false;
    }
    return true;
}

} // namespace

void TBitmap::Impl::Record(PendingStroke stroke)
{
    const int margin = stroke.pen.width + 2;
    QRect bounds;
    if (stroke.isArc) {
        // The ellipse's rectangle, kept well inside int however far it lies.
        const auto& a = stroke.arc;
        auto at = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -2'000'000'000LL, 2'000'000'000LL)); };
        bounds = QRect(QPoint(at(std::min(a[0], a[2]) - 1LL), at(std::min(a[1], a[3]) - 1LL)),
            QPoint(at(std::max(a[0], a[2]) + 1LL), at(std::max(a[1], a[3]) + 1LL)));
    } else {
        bounds = stroke.path->bounds;
    }
    pendingBox |= bounds.adjusted(-margin, -margin, margin, margin);
    pending.push_back(std::move(stroke));
    pendingReads = 0;
}

void TBitmap::Impl::Rasterise()
{
    if (pending.empty() || rasterising)
        return;
    std::vector<PendingStroke> strokes;
    strokes.swap(pending);
    pendingBox = QRect();
    if (exact && recipe.empty() && image.isNull() && !keptImage.isNull() && keptBackground == background
        && SameStrokes(keptRecipe, strokes)) {
        image = std::move(keptImage);
        area = keptArea;
        recipe = std::move(strokes);
        keptImage = QImage();
        keptRecipe.clear();
        return;
    }
    if (!keptImage.isNull()) {
        if (spare.isNull())
            spare = std::move(keptImage);
        keptImage = QImage();
        keptRecipe.clear();
    }
    DCObject* d = dc ? DCFromHandle(dc) : nullptr;
    if (!d)
        return;
    // Each stroke is drawn as it would have been when it was asked for;
    // the context's own pen state stays as the caller left it.
    rasterising = true;
    const int phase = d->dashPhase;
    for (const PendingStroke& s : strokes) {
        d->dashPhase = s.phase;
        if (s.isArc)
            DrawArc(*d, s.arc[0], s.arc[1], s.arc[2], s.arc[3], s.arc[4], s.arc[5], s.arc[6], s.arc[7], s.pen);
        else
            DrawPolyline(*d, s.path->points, s.pen, s.continueFromPen);
    }
    d->dashPhase = phase;
    rasterising = false;
    if (exact)
        recipe.insert(recipe.end(), strokes.begin(), strokes.end());
}

QRgb TBitmap::Impl::PendingPixel(int x, int y)
{
    const QRgb under = area.contains(x, y) ? image.pixel(x - area.left(), y - area.top()) : background;
    // The strokes are drawn moved by (-x, -y) onto a bitmap of one pixel:
    // whole-pixel moves leave every walk as it was, and the walks are
    // clipped to what the target holds.
    TBitmap scratch;
    Impl& one = *scratch.FImpl;
    one.Resize(1, 1);
    one.Clear(under);
    DCObject* d = DCFromHandle(scratch.GetCanvas()->Handle);
    if (!d)
        return under;
    one.rasterising = true;
    const QPointF shift(x, y);
    for (const PendingStroke& s : pending) {
        d->dashPhase = s.phase;
        if (s.isArc) {
            const auto& a = s.arc;
            DrawArc(*d, a[0] - x, a[1] - y, a[2] - x, a[3] - y, a[4] - x, a[5] - y, a[6] - x, a[7] - y, s.pen);
        } else {
            std::vector<QPointF> moved;
            moved.reserve(s.path->points.size());
            for (const QPointF& p : s.path->points)
                moved.push_back(p - shift);
            DrawPolyline(*d, moved, s.pen, s.continueFromPen);
        }
    }
    one.rasterising = false;
    return one.area.contains(0, 0) ? one.image.pixel(0, 0) : one.background;
}

QRgb TBitmap::Impl::Pixel(int x, int y)
{
    if (pendingBox.contains(x, y)) {
        // An arc whose numbers would leave int once moved is drawn in place.
        bool movable = true;
        for (const PendingStroke& s : pending)
            for (std::size_t i = 0; movable && s.isArc && i < s.arc.size(); ++i) {
                const long long moved = static_cast<long long>(s.arc[i]) - (i % 2 == 0 ? x : y);
                movable = moved > std::numeric_limits<int>::min() && moved < std::numeric_limits<int>::max();
            }
        if (!rasterising && movable && pendingReads < 8 && Bounds().contains(x, y)) {
            ++pendingReads;
            return PendingPixel(x, y);
        }
        Rasterise();
    }
    if (area.contains(x, y))
        return image.pixel(x - area.left(), y - area.top());
    return background;
}

void TBitmap::Impl::Resize(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    // Setting the size it already has costs nothing: a hit bitmap is sized
    // to its panel before every draw.
    if (w == width && h == height)
        return;
    Rasterise();
    exact = false;
    width = w;
    height = h;
    area &= Bounds();
    if (area.isEmpty())
        Clear(background);
    else
        image = image.copy(0, 0, area.width(), area.height());
}

void TBitmap::SetWidth(int v) { FImpl->Resize(v, FImpl->height); }
void TBitmap::SetHeight(int v) { FImpl->Resize(FImpl->width, v); }

TCanvas* TBitmap::GetCanvas() const
{
    if (!FCanvas) {
        FCanvas = new TCanvas;
        auto dc = std::make_unique<DCObject>();
        dc->kind = DCObject::Bitmap;
        dc->bitmap = FImpl.get();
        FImpl->dc = RegisterDC(std::move(dc));
        FCanvas->Handle = FImpl->dc;
    }
    return FCanvas;
}
