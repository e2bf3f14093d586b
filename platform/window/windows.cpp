// Window functions: a window's device context, place, size, stacking,
// region and visibility, for widgets and the layer's own windows alike.

#include "window/surface.h"

#include "gdi/handles.h"
#include "gdi/view.h"
#include "window/covering.h"
#include "window/messages.h"
#include "window/presentation.h"

#include <QWidget>

#include <algorithm>

using namespace platform::detail;

const MessageHooks* platform::detail::RegisteredHooks = nullptr;

void platform::detail::RegisterMessageHooks(const MessageHooks* hooks) { RegisteredHooks = hooks; }

QWidget* platform::detail::WidgetFromHandle(HWND wnd)
{
    TControl* c = ControlFromHandle(wnd);
    // A form that has stood without a widget gets one when it is asked for.
    if (!c || !TControlImpl::Of(c) || !TControlImpl::Of(c)->Materialise()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return TControlImpl::Of(c)->widget;
}

namespace {

bool IsTopLevelWithFrame(TControl* c)
{
    auto* f = dynamic_cast<TForm*>(c);
    return f && TControlImpl::Of(c)->widget && TControlImpl::Of(c)->widget->isWindow() && f->BorderStyle != bsNone;
}

} // namespace

HDC GetWindowDC(HWND wnd)
{
    TControl* c = ControlFromHandle(wnd);
    if (!c)
        return nullptr;
    // Contexts reach a window's surface through this folder from the first
    // one made.
    RegisterWindowSurfaces(&SurfaceCalls);
    auto dc = std::make_unique<DCObject>();
    dc->kind = DCObject::Window;
    dc->wnd = wnd;
    return RegisterDC(std::move(dc));
}

int ReleaseDC(HWND wnd, HDC dc)
{
    DCObject* d = DCFromHandle(dc);
    if (!d || d->kind != DCObject::Window || d->wnd != wnd) {
        SetLastError(ERROR_DC_NOT_FOUND);
        return 0;
    }
    UnregisterDC(dc);
    return 1;
}

namespace {

// A window of its parent's own, or null (the last error set when the handle
// names no window).
TControlImpl* OwnFromHandle(HWND wnd)
{
    TControl* c = ControlFromHandle(wnd);
    return c && TControlImpl::Of(c)->own ? TControlImpl::Of(c) : nullptr;
}

} // namespace

namespace {

// The screen position of a widget's top-left pixel; a widget on a window
// with a view reports the place it was given in the parent's drawing
// pixels, as the parent's client positions are.
QPoint WidgetOrigin(HWND wnd, QWidget* w)
{
    QWidget* parent = w->isWindow() ? nullptr : w->parentWidget();
    TControl* owner = parent ? WindowControl(parent) : nullptr;
    if (owner && WindowView(TControlImpl::Of(owner)->handle))
        if (TControl* c = ControlFromHandle(wnd))
            return parent->mapToGlobal(QPoint(c->Left, c->Top));
    return w->mapToGlobal(QPoint(0, 0));
}

} // namespace

BOOL GetWindowRect(HWND wnd, RECT* rect)
{
    if (TControlImpl* own = OwnFromHandle(wnd)) {
        QPoint origin;
        if (!rect || !OwnOrigin(own, origin)) {
            SetLastError(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const QSize size = own->own->geometry.size();
        *rect = TRect(origin.x(), origin.y(), origin.x() + size.width(), origin.y() + size.height());
        return TRUE;
    }
    QWidget* w = WidgetFromHandle(wnd);
    if (!w)
        return FALSE;
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QPoint origin = WidgetOrigin(wnd, w);
    *rect = TRect(origin.x(), origin.y(), origin.x() + w->width(), origin.y() + w->height());
    if (IsTopLevelWithFrame(ControlFromHandle(wnd))) {
        rect->Left -= FrameLeft;
        rect->Top -= FrameTop;
        rect->Right += FrameRight;
        rect->Bottom += FrameBottom;
    }
    return TRUE;
}

BOOL GetClientRect(HWND wnd, RECT* rect)
{
    if (TControlImpl* own = OwnFromHandle(wnd)) {
        if (!rect) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *rect = TRect(0, 0, own->own->geometry.width(), own->own->geometry.height());
        return TRUE;
    }
    QWidget* w = WidgetFromHandle(wnd);
    if (!w)
        return FALSE;
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = TRect(0, 0, w->width(), w->height());
    // Through a view the client area is the drawing's pixels it shows, from
    // the drawing's origin: a curve's hit bitmap of that size takes every
    // line that a zoom out brings into sight right or below.
    if (const TViewMap* view = WindowView(wnd)) {
        const TPoint last = view->ToDrawing(TPoint(w->width() - 1, w->height() - 1));
        rect->Right = std::max<LONG>(rect->Right, last.x + 1);
        rect->Bottom = std::max<LONG>(rect->Bottom, last.y + 1);
    }
    return TRUE;
}

// Screen and client coordinates differ only by the window's origin; the
// difference is taken in 64 bits so that any position converts without
// overflow, saturating at the coordinate range.
namespace {

// The screen position of a window's client origin.
bool ClientOrigin(HWND wnd, QPoint& origin)
{
    if (TControlImpl* own = OwnFromHandle(wnd))
        return OwnOrigin(own, origin);
    QWidget* w = WidgetFromHandle(wnd);
    if (!w)
        return false;
    origin = WidgetOrigin(wnd, w);
    return true;
}

} // namespace

BOOL ScreenToClient(HWND wnd, POINT* point)
{
    QPoint origin;
    if (!point || !ClientOrigin(wnd, origin))
        return FALSE;
    *point = TPoint(SaturateCoordinate(static_cast<long long>(point->x) - origin.x()),
        SaturateCoordinate(static_cast<long long>(point->y) - origin.y()));
    return TRUE;
}

BOOL ClientToScreen(HWND wnd, POINT* point)
{
    QPoint origin;
    if (!point || !ClientOrigin(wnd, origin))
        return FALSE;
    *point = TPoint(SaturateCoordinate(static_cast<long long>(point->x) + origin.x()),
        SaturateCoordinate(static_cast<long long>(point->y) + origin.y()));
    return TRUE;
}

namespace {

// Two windows of one parent: both windows it paints itself, or both widgets.
bool Siblings(const TControlImpl* a, const TControlImpl* b)
{
    if (a->own || b->own)
        return a->own && b->own && a->own->host == b->own->host;
    return a->widget && b->widget && a->widget->parentWidget() == b->widget->parentWidget();
}

} // namespace

BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    TControl* c = ControlFromHandle(wnd);
    if (!c || (!TControlImpl::Of(c)->own && !TControlImpl::Of(c)->Materialise()))
        return FALSE;
    TControlImpl* impl = TControlImpl::Of(c);
    const bool toSibling = !(flags & SWP_NOZORDER) && insertAfter != HWND_BOTTOM && insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST
        && insertAfter != HWND_NOTOPMOST;
    // A sibling to stand behind is checked before anything changes, so that
    // a call that fails changes nothing.
    TControlImpl* sibling = nullptr;
    if (toSibling) {
        TControl* above = ControlFromHandle(insertAfter);
        sibling = above ? TControlImpl::Of(above) : nullptr;
        if (!sibling || sibling == impl || !Siblings(impl, sibling)) {
            if (above)
                SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
        int left = (flags & SWP_NOMOVE) ? c->GetLeft() : x;
        int top = (flags & SWP_NOMOVE) ? c->GetTop() : y;
        int width = (flags & SWP_NOSIZE) ? c->GetWidth() : cx;
        int height = (flags & SWP_NOSIZE) ? c->GetHeight() : cy;
        c->SetBounds(left, top, width, height);
    }
    if (sibling) {
        SettleStackingNow();
        if (impl->own)
            OwnStackUnder(impl, sibling);
        else
            impl->widget->stackUnder(sibling->widget);
    } else if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_BOTTOM)
            c->SendToBack();
        else
            c->BringToFront();
    }
    // A widget is shown or hidden as it is; Visible reads the widget back.
    const bool show = flags & SWP_SHOWWINDOW, hide = flags & SWP_HIDEWINDOW;
    if (impl->own) {
        if (show)
            c->SetVisible(true);
        if (hide)
            c->SetVisible(false);
    } else if (QWidget* w = impl->widget) {
        if (show)
            w->show();
        if (hide)
            w->hide();
    }
    return TRUE;
}

int SetWindowRgn(HWND wnd, HRGN rgn, BOOL redraw)
{
    TControl* c = ControlFromHandle(wnd);
    if (!c || (!TControlImpl::Of(c)->own && !TControlImpl::Of(c)->Materialise()))
        return 0;
    RegionObject* r = nullptr;
    if (rgn) {
        r = RegionFromHandle(rgn);
        if (!r)
            return 0;
        if (r->owner) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    TControlImpl* impl = TControlImpl::Of(c);
    if (impl->region)
        UnregisterRegion(impl->region);
    impl->region = rgn;
    if (impl->own) {
        if (r)
            r->owner = wnd;
        // The window repaints where its shape changed whatever redraw says:
        // nothing else would ever paint it there.
        OwnSetMask(impl, r ? &r->region : nullptr);
        return 1;
    }
    QWidget* w = impl->widget;
    if (r) {
        r->owner = wnd;
        // An empty region leaves nothing of the window to see or to hit.
        w->setMask(r->region.isEmpty() ? QRegion(-1, -1, 1, 1) : r->region);
    } else {
        w->clearMask();
    }
    CoveringChanged(w);
    if (redraw)
        w->update();
    return 1;
}

BOOL IsWindow(HWND wnd) { return ControlFromHandle(wnd) != nullptr; }

BOOL IsWindowVisible(HWND wnd)
{
    if (TControlImpl* own = OwnFromHandle(wnd))
        return OwnShown(own);
    QWidget* w = WidgetFromHandle(wnd);
    return w && w->isVisible();
}
