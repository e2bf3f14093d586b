// Reading back what a window is: its region and the order of its children.

#include "internal.h"

using namespace platform::detail;

int GetWindowRgn(HWND wnd, HRGN rgn)
{
    TControl* c = ControlFromHandle(wnd);
    RegionObject* out = RegionFromHandle(rgn);
    if (!c || !out)
        return ERROR;
    const HRGN own = c->Impl()->region;
    RegionObject* r = own ? RegionFromHandle(own) : nullptr;
    if (!r)
        return ERROR;
    out->region = r->region;
    if (out->region.isEmpty())
        return NULLREGION;
    return out->region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace platform {

std::vector<HWND> ChildWindows(HWND parent)
{
    std::vector<HWND> order;
    QWidget* w = WidgetFromHandle(parent);
    if (!w)
        return order;
    // Raises put off until the end of a step are made first. Qt keeps a
    // widget's children in stacking order, the lowest first.
    detail::SettleStackingNow();
    for (QObject* o : w->children()) {
        if (TControl* c = WindowControl(o))
            order.push_back(c->Impl()->handle);
    }
    return order;
}

} // namespace platform
