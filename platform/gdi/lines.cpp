#include "gdi/lines.h"

#include "gdi/bitmap.h"
#include "gdi/convert.h"
#include "gdi/view.h"

#include <algorithm>

// A context's lines and arcs: the part of the target the pen can reach, the
// target's image for it, and the rasteriser's walk on that image.

namespace platform::detail {

namespace {

    // The target's extent in the context's coordinates, without making a bitmap
    // store anything.
    QRect TargetBounds(DCObject& dc)
    {
        if (dc.kind == DCObject::Bitmap)
            return dc.bitmap ? dc.bitmap->Bounds() : QRect();
        const Target t = TargetFor(dc, QRect(), Access::Bounds);
        return t.image ? t.image->rect().translated(t.origin) : QRect();
    }

} // namespace

std::optional<QRectF> PenReach(DCObject& dc, int penWidth)
{
    const QRect bounds = TargetBounds(dc);
    if (bounds.isEmpty())
        return std::nullopt;
    const int m = std::max(penWidth, 1) + 2;
    return QRectF(bounds.adjusted(-m, -m, m, m));
}

void DrawPolyline(DCObject& dc, const std::vector<QPointF>& drawn, const PenParams& drawnPen, bool continueFromPen)
{
    if (drawn.size() < 2 || drawnPen.style == psClear)
        return;
    PenParams pen = drawnPen;
    if (dc.kind == DCObject::Bitmap)
        pen.width = BitmapPenWidth(pen.width);
    // A window away from home shows the line through its view, one screen
    // pixel wide at any scale.
    const TViewMap* view = dc.kind == DCObject::Window ? WindowView(dc.wnd) : nullptr;
    const std::vector<QPointF> viewed = view ? ThroughView(*view, drawn) : std::vector<QPointF>();
    const std::vector<QPointF>& points = view ? viewed : drawn;
    if (!continueFromPen)
        dc.dashPhase = 0;
    const std::optional<QRectF> reach = PenReach(dc, pen.width);
    // Only the part of the run that the pen can reach asks for storage.
    double l = points.front().x(), r = l, t = points.front().y(), b = t;
    for (const QPointF& p : points) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    const int m = pen.width + 2;
    const QRectF extent = reach ? QRectF(QPointF(l - m, t - m), QPointF(r + 1 + m, b + 1 + m)) & *reach : QRectF();
    const Target target = extent.isEmpty() ? Target {} : TargetFor(dc, extent.toAlignedRect());
    if (!target.image) {
        // Nothing to draw on, but joined lines keep their dash phase.
        AdvancePhase(points, dc.dashPhase);
        return;
    }
    // An opaque background fills the gaps of a styled pen.
    const std::optional<QRgb> gap = dc.bkMode == OPAQUE ? std::optional<QRgb>(ToRgb(static_cast<TColor>(dc.bkColour))) : std::nullopt;
    const QRect touched = StrokeRun(*target.image, target.origin, points, pen, gap, dc.dashPhase);
    TargetChanged(dc, touched.translated(target.origin));
}

void DrawArc(DCObject& dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, const PenParams& drawnPen)
{
    if (drawnPen.style == psClear)
        return;
    PenParams pen = drawnPen;
    if (dc.kind == DCObject::Bitmap)
        pen.width = BitmapPenWidth(pen.width);
    if (const TViewMap* view = dc.kind == DCObject::Window ? WindowView(dc.wnd) : nullptr) {
        // The ellipse goes through the screen pixels that its first and
        // last drawing pixels are drawn at; a scale keeps its angles.
        const auto sx = [&](long long v) {
            return static_cast<int>(std::clamp<long long>(view->ScreenX(static_cast<double>(v)), -1'000'000'000LL, 1'000'000'000LL));
        };
        const auto sy = [&](long long v) {
            return static_cast<int>(std::clamp<long long>(view->ScreenY(static_cast<double>(v)), -1'000'000'000LL, 1'000'000'000LL));
        };
        const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
        const int vl = sx(l), vr = r > l ? sx(r - 1LL) + 1 : vl, vt = sy(t), vb = b > t ? sy(b - 1LL) + 1 : vt;
        const bool flipX = x1 > x2, flipY = y1 > y2;
        x1 = flipX ? vr : vl;
        x2 = flipX ? vl : vr;
        y1 = flipY ? vb : vt;
        y2 = flipY ? vt : vb;
        x3 = sx(x3);
        y3 = sy(y3);
        x4 = sx(x4);
        y4 = sy(y4);
    }
    const std::optional<QRectF> reach = PenReach(dc, pen.width);
    if (!reach)
        return;
    const ArcShape e(x1, y1, x2, y2, x3, y3, x4, y4);
    const double m = pen.width + 2;
    const QRectF box = QRectF(QPointF(double(e.cx - e.rx) - m, double(e.cy - e.ry) - m),
                           QPointF(double(e.cx + e.rx) + 1 + m, double(e.cy + e.ry) + 1 + m))
        & *reach;
    if (box.isEmpty())
        return;
    const QRect need = box.toAlignedRect();
    const Target target = TargetFor(dc, need);
    if (!target.image)
        return;
    const std::vector<ArcPixel> pixels = ArcPixels(e, need.left(), need.top(), need.right(), need.bottom());
    if (pixels.empty())
        return;
    const std::optional<QRgb> gap = dc.bkMode == OPAQUE ? std::optional<QRgb>(ToRgb(static_cast<TColor>(dc.bkColour))) : std::nullopt;
    const QRect touched = StrokeArc(*target.image, target.origin, pixels, pen, gap);
    TargetChanged(dc, touched.translated(target.origin));
}

} // namespace platform::detail
