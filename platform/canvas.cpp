/*
 * Implements the drawing tools, the canvas that draws with them and the bitmap it can draw on. The
 * canvas holds only a handle and looks up its DCObject on each call; without one, drawing does
 * nothing. While a path is open, lines, curves and text outlines are added to it; otherwise the
 * pixel-writing methods ask TargetFor for an image and its origin, paint, and report the touched
 * area to TargetChanged. A bitmap stores a background colour plus an image of just the area drawn
 * on so far, which Cover enlarges and Clear drops.
 */
#include "raster.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace platform::detail;

// ----- fonts, pens, brushes ------------------------------------------------

TFont::TFont() = default;

void TFont::Assign(const TPersistent* source)
{
    // A source of another type, or null, changes nothing and raises no Changed. Otherwise Changed
    // runs once, after all the fields are in place.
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
int TFont::GetSize() const
{
    // At 96 pixels per inch a height of -13 gives 9.75, rounded to size 10. A positive height set
    // through SetHeight gives a negative size.
    return static_cast<int>(std::lround(-static_cast<double>(FHeight) * 72.0 / PixelsPerInch));
}

void TFont::SetSize(int v)
{
    // Size 10 gives 13.33, stored as -13, which GetSize turns back into 10.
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
    // A negative width is stored as 0, so readers of FWidth need not expect one.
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

TCanvas::TCanvas() : Pen(new TPen), Brush(new TBrush), Font(new TFont) {}

TCanvas::~TCanvas()
{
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

} // namespace

TPoint TCanvas::GetPenPos() const
{
    DCObject* d = DCFromHandle(FHandle);
    return d ? TPoint(d->pos.x(), d->pos.y()) : TPoint();
}

void TCanvas::SetPenPos(TPoint p) { MoveTo(p.x, p.y); }

// Starts a new figure: the dash pattern begins again, and an open path gets a new subpath.
// SetPenPos comes through here too, so it has the same effects.
void TCanvas::MoveTo(int x, int y)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    d->pos = QPoint(x, y);
    d->dashPhase = 0;
    if (d->inPath)
        d->path.moveTo(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    if (d->inPath) {
        d->path.lineTo(x, y);
    } else {
        BrushAsBackground(FHandle, *Brush);
        DrawPolyline(*d, { QPointF(d->pos), QPointF(x, y) }, ParamsOf(*Pen), true);
    }
    // The position moves in path mode as well, because PolyBezierTo takes its starting point from
    // it.
    d->pos = QPoint(x, y);
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    if (d->inPath) {
        // In a path the arc is a figure of its own, not joined to what came before. front() needs
        // FlattenArc to return at least one point.
        std::vector<QPointF> pts = FlattenArc(x1, y1, x2, y2, x3, y3, x4, y4);
        d->path.moveTo(pts.front());
        for (const QPointF& p : pts)
            d->path.lineTo(p);
        return;
    }
    // The arc is drawn in one run with its own dash phase; the pen position
    // stays where it was.
    BrushAsBackground(FHandle, *Brush);
    DrawArc(*d, x1, y1, x2, y2, x3, y3, x4, y4, ParamsOf(*Pen));
}

void TCanvas::PolyBezierTo(const TPoint* points, int count)
{
    DCObject* d = DCFromHandle(FHandle);
    // Each curve takes three points, two controls and an end, and starts where the last one ended.
    // Six points make two curves; four are refused as a whole, with nothing drawn.
    if (!d || !points || count <= 0 || count % 3 != 0)
        return;
    // Drawing flattens only what the pen can reach; a path keeps the whole curve.
    const std::optional<QRectF> reach = d->inPath ? std::nullopt : PenReach(*d, Pen->Width);
    std::vector<QPointF> pts = FlattenBeziers(QPointF(d->pos), points, count, reach);
    if (d->inPath) {
        // Index 0 is the start of the curve, so the path is extended from index 1.
        for (std::size_t i = 1; i < pts.size(); ++i)
            d->path.lineTo(pts[i]);
    } else {
        BrushAsBackground(FHandle, *Brush);
        DrawPolyline(*d, pts, ParamsOf(*Pen), true);
    }
    // Taken from the caller's points, not from pts, whose flattening may have been limited to the
    // pen's reach.
    d->pos = QPoint(points[count - 1].x, points[count - 1].y);
}

void TCanvas::FillRect(const TRect& rect)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d || Brush->Style() == bsClear)
        return;
    // Corners may come in either order, and the right and bottom edges are exclusive, while QRect
    // counts its last pixel in. Left 10 and Right 0 thus fill columns 0 to 9.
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
    // The origin is the canvas position of the image's first pixel: with an origin of 64, canvas
    // column 70 is image column 6. The result is clipped to the image and shifted back for
    // TargetChanged.
    const QRect local = r.translated(-t.origin) & t.image->rect();
    if (local.isEmpty())
        return;
    {
        // The enclosing block ends the painter before TargetChanged is called, so the image is no
        // longer being painted on by then.
        QPainter p(t.image);
        p.fillRect(local, QColor::fromRgb(colour));
    }
    TargetChanged(*d, local.translated(t.origin));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    // The fill goes first so that the outline lies on top of it. A clear brush makes FillRect
    // return at once, leaving the outline alone.
    FillRect(TRect(x1, y1, x2, y2));
    int px = PenPos().x, py = PenPos().y;
    MoveTo(x1, y1);
    // The outline runs along the last pixels inside the exclusive edges: 0, 0, 10, 5 has its far
    // corner at (9, 4).
    LineTo(x2 - 1, y1);
    LineTo(x2 - 1, y2 - 1);
    LineTo(x1, y2 - 1);
    LineTo(x1, y1);
    // Puts the pen back where the caller had it; going through MoveTo also restarts the dash
    // pattern.
    MoveTo(px, py);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    DCObject* d = DCFromHandle(FHandle);
    if (!d)
        return;
    const QRect r(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
    // The extra pixel on each side leaves room for the outline, which Qt draws one pixel past the
    // right and bottom of the rectangle.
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
    QFont font = ToQFont(*Font);
    QString s = QString::fromStdString(text);
    QFontMetricsF m(font);
    if (d->inPath) {
        // The outlines of the text, with the top-left of its cell at (x, y).
        d->path.addText(QPointF(x, y + m.ascent()), font, s);
        return;
    }
    // Rounded up so that a fractional advance or height still has its last pixel inside the cell.
    const QRect cell(x, y, static_cast<int>(std::ceil(m.horizontalAdvance(s))), static_cast<int>(std::ceil(m.height())));
    const Target t = TargetFor(*d, cell);
    if (!t.image)
        return;
    {
        QPainter p(t.image);
        p.translate(-t.origin);
        if (d->bkMode == OPAQUE && Brush->Style() == bsSolid)
            p.fillRect(cell, QColor::fromRgb(ToRgb(Brush->Color)));
        // Without smoothing, glyph pixels take the font's colour itself, not blends with the
        // background.
        font.setStyleStrategy(QFont::NoAntialias);
        p.setFont(font);
        p.setPen(QColor::fromRgb(ToRgb(Font->Color)));
        // Qt places text by its baseline while y is the top of the cell, hence the ascent: y 20
        // with an ascent of 12 draws at 32.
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

TBitmap::TBitmap() : FImpl(std::make_unique<Impl>()) {}

TBitmap::~TBitmap()
{
    // The context holds a plain pointer to FImpl, so it is unregistered here, while FImpl still
    // exists; the member is freed only after this body.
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
    // Makes the image cover the part of need that lies inside the bitmap. False means there is
    // nothing to draw on: either no overlap or no memory.
    const QRect wanted = need & Bounds();
    if (wanted.isEmpty())
        return false;
    if (area.contains(wanted))
        return true;
    // Grow in steps of 64 pixels so that a curve drawn piece by piece does
    // not copy its image for every piece.
    QRect grown = area.isEmpty() ? wanted : (area | wanted);
    // Left and top go down to a multiple of 64, right and bottom up to the last pixel of a block:
    // 70 to 130 becomes 64 to 191, then is cut to the bitmap.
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
    // A reused spare still holds old pixels and a new QImage is uninitialised, so both need this
    // fill.
    next.fill(background);
    if (!image.isNull()) {
        QPainter p(&next);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(area.topLeft() - grown.topLeft(), image);
    }
    image = std::move(next);
    // The image and area change together: Pixel and the next Cover rely on the image being exactly
    // as large as area.
    area = grown;
    return true;
}

void TBitmap::Impl::Clear(QRgb colour)
{
    // The alpha is forced to opaque, as QImage reports it for RGB32 pixels, so Pixel answers alike
    // inside and outside the area.
    background = 0xFF000000u | colour;
    // The buffer is kept for the next drawing, which usually covers a part
    // of the same size.
    if (!image.isNull())
        spare = std::move(image);
    image = QImage();
    area = QRect();
}

QRgb TBitmap::Impl::Pixel(int x, int y) const
{
    // Whatever lies outside the area has not been drawn on since the last Clear and so has the
    // background colour.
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
    width = w;
    height = h;
    // Growing leaves the area alone, and the new pixels read as background. Shrinking cuts only
    // its right and bottom, which is why the copy below starts at 0, 0: columns 0 to 127 at a new
    // width of 100 become 0 to 99.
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
    // The canvas and its context are made on first use, and the bitmap owns both. A bitmap that is
    // never drawn on registers no context.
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
