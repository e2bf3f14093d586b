#include "window/retained.h"

#include "gdi/convert.h"
#include "gdi/handles.h"
#include "gdi/lines.h"
#include "gdi/view.h"
#include "testing.h"
#include "window/covering.h"
#include "window/presentation.h"
#include "window/surface.h"

#include <QPainter>

#include <algorithm>

// A window's surface keeps the one-pixel lines drawn on it since its last
// refresh. The next refresh records its lines instead of drawing them, and
// when the pixels are next needed only the part where the two lists differ
// is painted again: its look, then every line that reaches it, in order.
//
// Why that leaves every pixel as a full repaint would: each line changes a
// pixel by a function of that pixel alone, and the lists agree in a common
// start and a common end. A pixel that no line of the differing middles can
// reach sees the same lines in the same order on both, so it ends the same.
// Inside the repainted part every line is drawn with the pixels of the whole
// line, cut to the part, as the clipped walk guarantees.

namespace platform::detail {

bool DrawingRetained = false;
bool ReplayingRetained = false;

// A form whose colour is its colour key paints nothing of its own: what lies
// beneath shows, and a refresh leaves the lines drawn on it in place.
bool LookIsOpaque(TControl* control)
{
    auto* form = dynamic_cast<TForm*>(control);
    return !(form && form->TransparentColor && ColorToRGB(form->Color) == ColorToRGB(form->TransparentColorValue) && form->Parent);
}

// A child form paints every pixel of its shape itself, unless a colour key
// makes it see-through.
bool CoversItsShape(QWidget* child)
{
    TControl* control = WindowControl(child);
    return dynamic_cast<TForm*>(control) && LookIsOpaque(control);
}

namespace {

    std::vector<TControlImpl*> PendingFrames;

    // Coordinates are kept well inside int however far the points lie.
    int Saturated(long long v) { return static_cast<int>(std::clamp<long long>(v, -2'000'000'000LL, 2'000'000'000LL)); }

    QRect BoxAround(long long left, long long top, long long right, long long bottom, int margin)
    {
        return QRect(
            QPoint(Saturated(left - margin), Saturated(top - margin)), QPoint(Saturated(right + margin), Saturated(bottom + margin)));
    }

    // The box on the surface of what a window's context draws in a box of the
    // drawing: through the window's view when it is away from home.
    QRect SurfaceBox(HWND wnd, double left, double top, double right, double bottom, int margin)
    {
        if (const TViewMap* view = WindowView(wnd))
            return BoxAround(view->ScreenX(left), view->ScreenY(top), view->ScreenX(right), view->ScreenY(bottom), margin);
        return BoxAround(static_cast<long long>(left), static_cast<long long>(top), static_cast<long long>(right),
            static_cast<long long>(bottom), margin);
    }

    // A list this long is dropped rather than kept: a window drawn on again and
    // again without a refresh would otherwise keep every line ever drawn.
    constexpr std::size_t MostKept = 100'000;

    // Only one-pixel pens are kept: they are what windows are drawn with, and
    // their pixels follow from the line alone. A surface that has not yet
    // followed its window's size (a hidden window resized) draws plainly, so
    // that it is resized first.
    bool Keepable(const TControlImpl* impl, const PenParams& pen)
    {
        return platform::Optimised(platform::RetainedDrawing) && pen.width <= 1 && pen.style != psClear && impl->widget
            && !impl->surface.isNull() && impl->surface.size() == impl->widget->size()
            && (impl->retained.recording || impl->retained.valid);
    }

    TControlImpl* SurfaceOf(const DCObject& dc)
    {
        if (dc.kind != DCObject::Window)
            return nullptr;
        TControl* c = ControlFromHandle(dc.wnd);
        return c && TControlImpl::Of(c)->hasSurface ? TControlImpl::Of(c) : nullptr;
    }

    void Draw(const RetainedOp& op, HWND wnd)
    {
        DCObject dc;
        dc.kind = DCObject::Window;
        dc.wnd = wnd;
        dc.bkMode = op.bkMode;
        dc.bkColour = op.bkColour;
        dc.dashPhase = op.phase;
        if (op.kind == RetainedOp::Stroke)
            DrawPolyline(dc, op.path->points, op.pen, true);
        else
            DrawArc(dc, op.arc[0], op.arc[1], op.arc[2], op.arc[3], op.arc[4], op.arc[5], op.arc[6], op.arc[7], op.pen);
    }

    // Keeps op: recorded while a refresh records, otherwise drawn at once and
    // added to the list that the surface holds.
    void Keep(TControlImpl* impl, RetainedOp op, HWND wnd)
    {
        RetainedDrawing& r = impl->retained;
        if (r.recording) {
            r.ops.push_back(std::move(op));
            return;
        }
        DrawingRetained = true;
        Draw(op, wnd);
        DrawingRetained = false;
        if (r.drawn.size() >= MostKept) {
            SurfaceChanged(impl);
            return;
        }
        r.drawn.push_back(std::move(op));
    }

    // The box of everything that differs between the two lists: what the old
    // list drew and the new one does not, and the other way round.
    QRect Difference(const std::vector<RetainedOp>& before, const std::vector<RetainedOp>& after)
    {
        const std::size_t n = std::min(before.size(), after.size());
        std::size_t head = 0;
        while (head < n && before[head] == after[head])
            ++head;
        std::size_t tail = 0;
        while (tail < n - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;
        QRect box;
        for (std::size_t i = head; i + tail < before.size(); ++i)
            box |= before[i].box;
        for (std::size_t i = head; i + tail < after.size(); ++i)
            box |= after[i].box;
        return box;
    }

    // The part of a window's changed region that the screen shows: what lies
    // under its child forms stays hidden by them, and a change there would only
    // make them repaint what they already show.
    QRegion Uncovered(QWidget* window, QRegion region)
    {
        QRect bound = region.boundingRect();
        // The region as a child at `at` sees it; children often stand in piles
        // at one place, so it is moved once for all of them.
        QPoint at;
        QRegion local;
        bool localValid = false;
        for (QObject* o : window->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            // A window left out of painting lies under another of its shape,
            // which takes away the same pixels.
            if (!child || child->isHidden() || child->isWindow() || LeftOutOfPainting(child))
                continue;
            const QRect g = child->geometry();
            if (!g.intersects(bound))
                continue;
            if (!localValid || g.topLeft() != at) {
                at = g.topLeft();
                local = region.translated(-at);
                localValid = true;
            }
            const QRegion mask = child->mask();
            const QRect inside(QPoint(0, 0), g.size());
            if (!(mask.isEmpty() ? local.intersects(inside) : local.intersects(mask & inside)) || !CoversItsShape(child))
                continue;
            region -= mask.isEmpty() ? QRegion(g) : (mask & inside).translated(at);
            if (region.isEmpty())
                break;
            bound = region.boundingRect();
            localValid = false;
        }
        return region;
    }

    // Paints area again from the look and the kept list.
    void Repaint(TControlImpl* impl, const QRect& area)
    {
        {
            QPainter p(&impl->surface);
            p.setClipRect(area);
            PaintLook(impl->control, p);
        }
        ReplayingRetained = true;
        DrawingRetained = true;
        WriteLimit = area;
        for (const RetainedOp& op : impl->retained.drawn)
            if (op.box.intersects(area))
                Draw(op, impl->handle);
        WriteLimit.reset();
        DrawingRetained = false;
        ReplayingRetained = false;
    }

} // namespace

bool RetainedOp::operator==(const RetainedOp& o) const
{
    if (kind != o.kind || phase != o.phase || bkMode != o.bkMode || bkColour != o.bkColour || box != o.box)
        return false;
    if (pen.colour != o.pen.colour || pen.style != o.pen.style || pen.width != o.pen.width || pen.mode != o.pen.mode)
        return false;
    if (kind == Arc)
        return arc == o.arc;
    return path == o.path || path->points == o.path->points;
}

bool BeginRetainedFrame(TControlImpl* impl)
{
    if (!platform::Optimised(platform::RetainedDrawing) || !impl->widget || impl->surface.isNull()
        || impl->surface.size() != impl->widget->size() || !LookIsOpaque(impl->control))
        return false;
    RetainedDrawing& r = impl->retained;
    // A refresh recorded and never read is replaced: nothing saw it.
    r.ops.clear();
    if (!r.recording) {
        r.recording = true;
        PendingFrames.push_back(impl);
    }
    PostSettle();
    return true;
}

bool RecordWindowStroke(DCObject& dc, const std::shared_ptr<const FlatPath>& path, const PenParams& pen, bool continueFromPen)
{
    TControlImpl* impl = SurfaceOf(dc);
    if (!impl || !Keepable(impl, pen) || path->points.size() < 2)
        return false;
    if (!continueFromPen)
        dc.dashPhase = 0;
    RetainedOp op;
    op.kind = RetainedOp::Stroke;
    op.path = path;
    op.pen = pen;
    op.phase = dc.dashPhase;
    op.bkMode = dc.bkMode;
    op.bkColour = dc.bkColour;
    op.box = SurfaceBox(dc.wnd, path->bounds.left(), path->bounds.top(), path->bounds.right(), path->bounds.bottom(), 1);
    dc.dashPhase = PhaseAfter(*path, dc.dashPhase);
    Keep(impl, std::move(op), dc.wnd);
    return true;
}

bool RecordWindowArc(DCObject& dc, const std::array<int, 8>& arc, const PenParams& pen)
{
    TControlImpl* impl = SurfaceOf(dc);
    if (!impl || !Keepable(impl, pen))
        return false;
    RetainedOp op;
    op.kind = RetainedOp::Arc;
    op.arc = arc;
    op.pen = pen;
    // An arc counts its dashes from its own first pixel.
    op.phase = 0;
    op.bkMode = dc.bkMode;
    op.bkColour = dc.bkColour;
    op.box = SurfaceBox(dc.wnd, std::min(arc[0], arc[2]), std::min(arc[1], arc[3]), std::max(arc[0], arc[2]), std::max(arc[1], arc[3]), 2);
    Keep(impl, std::move(op), dc.wnd);
    return true;
}

void ResolveFrame(TControlImpl* impl)
{
    RetainedDrawing& r = impl->retained;
    if (!r.recording)
        return;
    r.recording = false;
    PendingFrames.erase(std::remove(PendingFrames.begin(), PendingFrames.end(), impl), PendingFrames.end());
    QImage& surface = impl->surface;
    const QRect all = surface.rect();
    const bool sized = impl->widget && surface.size() == impl->widget->size();
    QRect area = r.valid && sized ? Difference(r.drawn, r.ops) & all : all;
    r.drawn = std::move(r.ops);
    r.ops.clear();
    r.valid = true;
    if (area.isEmpty() || surface.isNull())
        return;
    const bool compare = !impl->comparing && platform::Optimised(platform::PartialPresentation);
    const QImage before = compare ? surface.copy(area) : QImage();
    Repaint(impl, area);
    if (area != all)
        ++Counters().retainedRepaints;
    QWidget* w = impl->widget;
    // A full comparison that is pending hands the screen these pixels too.
    if (!w || impl->comparing)
        return;
    if (!compare) {
        w->update(area);
        return;
    }
    const QRegion changed = Uncovered(w, ChangedRows(before, surface, area));
    if (!changed.isEmpty())
        w->update(changed);
}

void ResolveFrames()
{
    while (!PendingFrames.empty())
        ResolveFrame(PendingFrames.back());
}

bool FramesPending() { return !PendingFrames.empty(); }

void ForgetFrame(TControlImpl* impl)
{
    impl->retained = RetainedDrawing {};
    PendingFrames.erase(std::remove(PendingFrames.begin(), PendingFrames.end(), impl), PendingFrames.end());
}

void SurfaceRepainted(TControlImpl* impl)
{
    ForgetFrame(impl);
    impl->retained.valid = true;
}

void SurfaceChanged(TControlImpl* impl)
{
    RetainedDrawing& r = impl->retained;
    r.valid = false;
    r.drawn.clear();
}

} // namespace platform::detail
