#include "controls/view.h"

#include "gdi/convert.h"
#include "gdi/view.h"
#include "vcl.h"
#include "vcl_view.h"
#include "window/composited.h"
#include "window/retained.h"
#include "window/surface.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <unordered_map>
#include <vector>

using namespace platform::detail;

namespace {

struct PanelGestures {
    std::function<void(const TViewGesture&)> handler;
    // The widget that took the middle button's press, and the cursor it
    // showed before the hand.
    QPointer<QWidget> panning;
    bool hadCursor = false;
    QCursor cursor;
};

std::unordered_map<HWND, PanelGestures> Gestures;

// The panel with a view handler that the widget is, or stands on, with the
// widget's position on the panel.
PanelGestures* PanelOf(QWidget* widget, QPoint& at)
{
    if (Gestures.empty())
        return nullptr;
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        TControl* c = WindowControl(w);
        if (!c)
            continue;
        auto found = Gestures.find(TControlImpl::Of(c)->handle);
        if (found != Gestures.end() && found->second.handler) {
            at = widget->mapTo(w, at);
            return &found->second;
        }
    }
    return nullptr;
}

void Tell(PanelGestures& g, TViewGesture gesture)
{
    // The handler may set another one: it runs on a copy.
    auto handler = g.handler;
    handler(gesture);
}

} // namespace

void SetPanelView(TWinControl* Panel, const TViewMap& View)
{
    if (!Panel)
        return;
    const HWND wnd = Panel->Handle;
    const TViewMap* was = WindowView(wnd);
    if ((was ? *was : TViewMap()) == View)
        return;
    // Child widgets (the reference back end) take their places in the new
    // view; where they were placed is read while the old one still holds.
    struct Placed {
        TControl* child;
        int left, top, width, height;
    };
    std::vector<Placed> widgets;
    for (int i = 0; i < Panel->ControlCount(); ++i) {
        TControl* child = Panel->Controls(i);
        if (TControlImpl::Of(child)->widget)
            widgets.push_back({ child, child->Left, child->Top, child->Width, child->Height });
    }
    SetWindowView(wnd, View);
    TControlImpl* impl = TControlImpl::Of(Panel);
    // The kept lines were drawn through the old view.
    SurfaceChanged(impl);
    OwnFollowView(impl);
    for (const Placed& p : widgets)
        p.child->SetBounds(p.left, p.top, p.width, p.height);
}

TViewMap PanelView(TWinControl* Panel)
{
    const TViewMap* view = Panel ? WindowView(Panel->Handle) : nullptr;
    return view ? *view : TViewMap();
}

void SetViewAnchors(TWinControl* Panel, std::function<TPoint(TControl* Window)> Anchor)
{
    if (Panel)
        SetViewAnchor(Panel->Handle, std::move(Anchor));
}

void SetViewGestures(TWinControl* Panel, std::function<void(const TViewGesture&)> Handler)
{
    if (!Panel)
        return;
    if (Handler)
        Gestures[Panel->Handle].handler = std::move(Handler);
    else
        Gestures.erase(Panel->Handle);
}

void platform::detail::ViewMouse(QWidget* widget, QMouseEvent* e)
{
    QPoint at = e->position().toPoint();
    PanelGestures* g = PanelOf(widget, at);
    if (!g)
        return;
    TViewGesture gesture;
    gesture.At = TPoint(at.x(), at.y());
    gesture.Ctrl = e->modifiers() & Qt::ControlModifier;
    gesture.Shift = e->modifiers() & Qt::ShiftModifier;
    if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::MiddleButton && !g->panning) {
        g->panning = widget;
        g->hadCursor = widget->testAttribute(Qt::WA_SetCursor);
        g->cursor = widget->cursor();
        widget->setCursor(Qt::ClosedHandCursor);
        gesture.Kind = TViewGesture::PanStart;
        Tell(*g, gesture);
    } else if (e->type() == QEvent::MouseMove && g->panning == widget && (e->buttons() & Qt::MiddleButton)) {
        gesture.Kind = TViewGesture::PanMove;
        Tell(*g, gesture);
    } else if (e->type() == QEvent::MouseButtonRelease && e->button() == Qt::MiddleButton && g->panning == widget) {
        if (g->hadCursor)
            widget->setCursor(g->cursor);
        else
            widget->unsetCursor();
        g->panning = nullptr;
        gesture.Kind = TViewGesture::PanEnd;
        Tell(*g, gesture);
    }
}

bool platform::detail::ViewWheel(QWidget* widget, QWheelEvent* e)
{
    QPoint at = e->position().toPoint();
    PanelGestures* g = PanelOf(widget, at);
    if (!g)
        return false;
    TViewGesture gesture;
    gesture.Kind = TViewGesture::Wheel;
    gesture.At = TPoint(at.x(), at.y());
    gesture.WheelX = e->angleDelta().x();
    gesture.WheelY = e->angleDelta().y();
    gesture.Ctrl = e->modifiers() & Qt::ControlModifier;
    gesture.Shift = e->modifiers() & Qt::ShiftModifier;
    Tell(*g, gesture);
    e->accept();
    return true;
}
