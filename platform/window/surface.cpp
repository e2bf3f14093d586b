#include "window/surface.h"

#include "gdi/convert.h"
#include "gdi/handles.h"
#include "window/composited.h"
#include "window/covering.h"
#include "window/retained.h"

#include <QPainter>

#include <algorithm>

// A window's surface: the image its device context draws on, brought up to
// date with its kept lines first, and how the surface follows the window's
// size and look.

using namespace platform::detail;

namespace platform::detail {

namespace {

    Target WindowTarget(DCObject& dc, const QRect&, Access access)
    {
        TControl* c = ControlFromHandle(dc.wnd);
        if (!c || (!TControlImpl::Of(c)->own && !TControlImpl::Of(c)->Materialise()))
            return {};
        TControlImpl* impl = TControlImpl::Of(c);
        // Pixels are read or drawn only once what was recorded is on them; a
        // drawing the kept list does not describe ends the list. A surface being
        // brought up to date is drawn at the size it has, even when that is on
        // the way to a new one.
        QImage& s = ReplayingRetained ? impl->surface : impl->Surface();
        if (access != Access::Bounds) {
            ResolveFrame(impl);
            if (access == Access::Write && !DrawingRetained)
                SurfaceChanged(impl);
        }
        return s.isNull() ? Target {} : Target { &s, QPoint() };
    }

    void WindowTargetChanged(DCObject& dc, const QRect& area)
    {
        if (TControl* c = ControlFromHandle(dc.wnd)) {
            // A surface being repainted is handed over by its difference, and
            // so is a retained one being brought up to date.
            if (TControlImpl::Of(c)->comparing || ReplayingRetained)
                return;
            if (TControlImpl::Of(c)->own)
                OwnInvalidate(TControlImpl::Of(c), area);
            else if (QWidget* w = TControlImpl::Of(c)->widget)
                w->update(area);
        }
    }

} // namespace

const WindowSurfaceCalls SurfaceCalls { &WindowTarget, &WindowTargetChanged, &RecordWindowStroke, &RecordWindowArc };

const ControlCalls* RegisteredControls = nullptr;

void RegisterControls(const ControlCalls* calls) { RegisteredControls = calls; }

} // namespace platform::detail

// ----- TControlImpl ------------------------------------------------------

QSize TControlImpl::SurfaceSize() const
{
    if (widget)
        return widget->size();
    if (own)
        return own->geometry.size();
    return QSize();
}

QWidget* TControlImpl::Materialise()
{
    if (widget)
        return widget;
    if (own) {
        // A child form that is to hold widgets becomes a widget itself, above
        // the windows its parent paints.
        DetachOwn(this);
        control->EnsureWidget();
        if (widget && region)
            if (RegionObject* r = RegionFromHandle(region))
                widget->setMask(r->region.isEmpty() ? QRegion(-1, -1, 1, 1) : r->region);
        if (widget)
            CoveringChanged(widget);
        return widget;
    }
    if (composited)
        control->EnsureWidget();
    return widget;
}

QImage& TControlImpl::Surface()
{
    if (!hasSurface) {
        hasSurface = true;
        RepaintSurface();
    } else if ((widget || own) && surface.size() != SurfaceSize()) {
        ResizeSurface();
    }
    return surface;
}

// A window that changes size keeps what was drawn on it: the surface takes
// the control's own look at the new size, and every pixel in which the old
// surface differed from the old look is carried over where the two sizes
// overlap. Bevels and edges move with the size; curves stay where they were
// until the next redraw.
// A new surface starts in the control's colour: a look that paints nothing
// (a form in its colour key) must not leave its pixels undefined.
QImage TControlImpl::NewSurface(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    if (!image.isNull())
        image.fill(QColor::fromRgb(ToRgb(control->Color)));
    return image;
}

void TControlImpl::ResizeSurface()
{
    if (!widget && !own)
        return;
    const QSize size = SurfaceSize();
    if (surface.size() == size && !surface.isNull())
        return;
    // What was recorded for the old size reaches its pixels first; the
    // carried-over pixels are then more than the kept list describes.
    ResolveFrame(this);
    SurfaceChanged(this);
    QImage old = std::move(surface);
    surface = NewSurface(size);
    if (surface.isNull())
        return;
    {
        QPainter p(&surface);
        PaintLook(control, p);
    }
    if (old.isNull())
        return;
    QImage look = NewSurface(old.size());
    {
        QPainter p(&look);
        PaintLook(control, p);
    }
    const int w = std::min(old.width(), size.width()), h = std::min(old.height(), size.height());
    for (int y = 0; y < h; ++y) {
        const auto* drawn = reinterpret_cast<const QRgb*>(old.constScanLine(y));
        const auto* plain = reinterpret_cast<const QRgb*>(look.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(surface.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (drawn[x] != plain[x])
                out[x] = drawn[x];
    }
}

void TControlImpl::RepaintSurface()
{
    if (!widget && !own)
        return;
    if (surface.size() != SurfaceSize())
        surface = NewSurface(SurfaceSize());
    SurfaceRepainted(this);
    if (surface.isNull())
        return;
    QPainter p(&surface);
    PaintLook(control, p);
}
