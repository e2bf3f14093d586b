// Reading back what a window is: its region and the order of its children.

#include "gdi/handles.h"
#include "testing.h"
#include "window/presentation.h"
#include "window/surface.h"

using namespace platform::detail;

int GetWindowRgn(HWND wnd, HRGN rgn)
{
    TControl* c = ControlFromHandle(wnd);
    RegionObject* out = RegionFromHandle(rgn);
    if (!c || !out)
        return ERROR;
    const HRGN own = TControlImpl::Of(c)->region;
    RegionObject* r = own ? RegionFromHandle(own) : nullptr;
    if (!r)
        return ERROR;
    out->region = r->region;
    if (out->region.isEmpty())
        return NULLREGION;
    return out->region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HWND GetWindow(HWND wnd, UINT cmd)
{
    TControl* c = ControlFromHandle(wnd);
    if (c && TControlImpl::Of(c)->own) {
        if (cmd != GW_HWNDNEXT && cmd != GW_HWNDPREV) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The parent's own windows stand below its widgets.
        SettleStackingNow();
        TControlImpl* next = OwnNeighbour(TControlImpl::Of(c), cmd == GW_HWNDPREV);
        return next ? next->handle : nullptr;
    }
    QWidget* w = c ? TControlImpl::Of(c)->widget : nullptr;
    if (!w)
        return nullptr;
    if (cmd != GW_HWNDNEXT && cmd != GW_HWNDPREV) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    QWidget* parent = w->parentWidget();
    if (!parent)
        return nullptr;
    // Qt keeps a widget's children in stacking order, the lowest first.
    SettleStackingNow();
    const QObjectList& siblings = parent->children();
    const qsizetype step = cmd == GW_HWNDPREV ? 1 : -1;
    for (qsizetype i = siblings.indexOf(w) + step; i >= 0 && i < siblings.size(); i += step)
        if (TControl* s = WindowControl(siblings[i]))
            return TControlImpl::Of(s)->handle;
    return nullptr;
}

namespace platform {

std::vector<HWND> ChildWindows(HWND parent)
{
    std::vector<HWND> order;
    // A window of its parent's own holds no widgets: asking must not make
    // it one.
    if (TControl* c = detail::ControlFromHandle(parent); c && TControlImpl::Of(c)->own)
        return detail::OwnChildren(TControlImpl::Of(c));
    QWidget* w = WidgetFromHandle(parent);
    if (!w)
        return order;
    // Raises put off until the end of a step are made first. Qt keeps a
    // widget's children in stacking order, the lowest first; the windows
    // the parent paints itself stand below them all.
    detail::SettleStackingNow();
    order = detail::OwnChildren(TControlImpl::Of(detail::ControlFromHandle(parent)));
    for (QObject* o : w->children()) {
        if (TControl* c = WindowControl(o))
            order.push_back(TControlImpl::Of(c)->handle);
    }
    return order;
}

} // namespace platform
