#include "window/surface.h"

#include "gdi/bitmap.h"
#include "gdi/handles.h"
#include "window/retained.h"

// The image a device context draws on: a bitmap's stored part, or a
// window's surface, which is brought up to date with its kept lines first.

using namespace platform::detail;

namespace platform::detail {

Target TargetFor(DCObject& dc, const QRect& need, Access access)
{
    switch (dc.kind) {
    case DCObject::Window: {
        TControl* c = ControlFromHandle(dc.wnd);
        if (!c || (!TControlImpl::Of(c)->own && !TControlImpl::Of(c)->Materialise()))
            return {};
        TControlImpl* impl = TControlImpl::Of(c);
        // Pixels are read or drawn only once what was recorded is on them;
        // a drawing the kept list does not describe ends the list. A surface
        // being brought up to date is drawn at the size it has, even when
        // that is on the way to a new one.
        QImage& s = ReplayingRetained ? impl->surface : impl->Surface();
        if (access != Access::Bounds) {
            ResolveFrame(impl);
            if (access == Access::Write && !DrawingRetained)
                SurfaceChanged(impl);
        }
        return s.isNull() ? Target {} : Target { &s, QPoint() };
    }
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
    if (area.isEmpty() || dc.kind != DCObject::Window)
        return;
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

} // namespace platform::detail
