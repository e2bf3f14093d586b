/*
 * Keeps a zoomed and scrolled view for panels, turns wheel turns and middle-button drags into
 * gestures, and paints scroll bars. An input event climbs from the widget it hit to the nearest
 * panel with a handler, its position is mapped onto that panel, and the handler gets the gesture.
 * The handler decides what it means; setting a view is a separate call, which moves the child
 * widgets and asks for a repaint. Handlers with their drag state and the drawing's extents are
 * held in two maps keyed by window handle, so a panel's handle must be the same on each call.
 */
#include "controls/view.h"

#include "gdi/convert.h"
#include "gdi/view.h"
#include "vcl.h"
#include "vcl_view.h"
#include "window/composited.h"
#include "window/retained.h"
#include "window/surface.h"

#include <QColor>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <unordered_map>
#include <vector>

using namespace platform::detail;

namespace {

// One panel's handler together with the state of the drag in progress, so that replacing the
// handler in mid-drag keeps the drag going.
struct PanelGestures {
    std::function<void(const TViewGesture&)> handler;
    // The widget that took the middle button's press, and the cursor it
    // showed before the hand.
    QPointer<QWidget> panning;
    bool hadCursor = false;
    QCursor cursor;
};

std::unordered_map<HWND, PanelGestures> Gestures;
std::unordered_map<HWND, TRect> Extents;

constexpr int BarThickness = 6;
constexpr int ShortestThumb = 16;

// The part of a track of length track that the panel's span [0, shown)
// takes of the whole span [first, last) in screen pixels.
QRect Thumb(long long first, long long last, int shown, int track, bool across, int at)
{
    // Zero and shown are always inside the span, so a drawing smaller than the panel, or scrolled
    // out of sight, still leaves the thumb on its track. With first -100, last 300, shown 200 and
    // track 194 the whole is 400, start is 48 and length 97.
    const long long low = std::min<long long>(first, 0), high = std::max<long long>(last, shown);
    const double whole = static_cast<double>(high - low);
    int start = static_cast<int>(static_cast<double>(-low) / whole * track);
    int length = std::max(ShortestThumb, static_cast<int>(shown / whole * track));
    // The thumb's least length can exceed a very short track: a track of 7 gives length 16, and
    // the upper limit of 0 keeps the clamp's bounds in order before the length is cut to 7.
    start = std::clamp(start, 0, std::max(0, track - length));
    length = std::min(length, track);
    return across ? QRect(start, at, length, BarThickness) : QRect(at, start, BarThickness, length);
}

// The panel with a view handler that the widget is, or stands on, with the
// widget's position on the panel.
PanelGestures* PanelOf(QWidget* widget, QPoint& at)
{
    if (Gestures.empty())
        return nullptr;
    // The walk includes the top-level window and stops there, so a dialog's events never reach a
    // panel of the window that owns it. Widgets without a control are stepped over.
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        TControl* c = WindowControl(w);
        if (!c)
            continue;
        auto found = Gestures.find(TControlImpl::Of(c)->handle);
        if (found != Gestures.end() && found->second.handler) {
            at = widget->mapTo(w, at);
            // The pointer survives insertions into the map but not the erasing of this entry,
            // which a handler can cause through SetViewGestures. Callers finish with the entry
            // before they call Tell.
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
    // A panel with no view counts as having the default one, so setting the default there moves
    // and repaints nothing.
    if ((was ? *was : TViewMap()) == View)
        return;
    // Child widgets (the reference back end) take their places in the new
    // view; where they were placed is read while the old one still holds.
    struct Placed {
        TControl* child;
        int left, top, width, height;
    };
    std::vector<Placed> widgets;
    TControlImpl* impl = TControlImpl::Of(Panel);
    if (impl->widget)
        for (QObject* o : impl->widget->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            TControl* child = w && !w->isWindow() ? WindowControl(w) : nullptr;
            if (child && child->Parent() == Panel)
                widgets.push_back({ child, child->Left, child->Top, child->Width, child->Height });
        }
    // Positions are read above and set again below with the same numbers; only the view between
    // them differs, and that is what moves the widgets on the screen.
    SetWindowView(wnd, View);
    // The kept lines were drawn through the old view.
    SurfaceChanged(impl);
    OwnFollowView(impl);
    for (const Placed& p : widgets)
        p.child->SetBounds(p.left, p.top, p.width, p.height);
    // The scroll bars change where the drawing's pixels may not.
    if (impl->widget)
        impl->widget->update();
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

void SetViewExtents(TWinControl* Panel, const TRect& Extents_)
{
    // Only stored here; PaintViewBars picks the extents up at the next paint.
    if (Panel)
        Extents[Panel->Handle] = Extents_;
}

void SetViewGestures(TWinControl* Panel, std::function<void(const TViewGesture&)> Handler)
{
    if (!Panel)
        return;
    // Assigning to the handler alone leaves a running drag and its saved cursor in place. An empty
    // handler drops the whole entry.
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
    // One drag at a time for each panel. The guarded pointer turns null if the widget is destroyed
    // in mid-drag, so a later press can start afresh.
    if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::MiddleButton && !g->panning) {
        g->panning = widget;
        // Remembers whether the cursor was the widget's own; an inherited one must be unset
        // afterwards, or the widget would stop following its parent's cursor.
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
        // Cleared before the handler runs, as the handler may remove the entry.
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
    // Accepting the event keeps Qt from offering it to the parent widget too.
    e->accept();
    return true;
}

void platform::detail::PaintViewBars(TControl* control, QPainter& p)
{
    const HWND wnd = TControlImpl::Of(control)->handle;
    const TViewMap* view = WindowView(wnd);
    if (!view)
        return;
    const int w = control->ClientWidth, h = control->ClientHeight;
    if (w <= 2 * BarThickness || h <= 2 * BarThickness)
        return;
    auto found = Extents.find(wnd);
    const TRect e = found != Extents.end() ? found->second : TRect();
    // Without extents both ends are 0, so the thumbs fill their tracks.
    const bool any = e.Right > e.Left && e.Bottom > e.Top;
    // Right and Bottom are exclusive: the last pixel inside is mapped and 1 added to make the
    // screen end exclusive too.
    const long long left = any ? view->ScreenX(e.Left) : 0, right = any ? view->ScreenX(e.Right - 1.0) + 1 : 0;
    const long long top = any ? view->ScreenY(e.Top) : 0, bottom = any ? view->ScreenY(e.Bottom - 1.0) + 1 : 0;
    const QColor track(0, 0, 0, 40), thumb(0, 0, 0, 120);
    // Both bars stop short of the shared corner; the colours are translucent and would show darker
    // where they overlapped.
    const QRect across(0, h - BarThickness, w - BarThickness, BarThickness), down(w - BarThickness, 0, BarThickness, h - BarThickness);
    p.fillRect(across, track);
    p.fillRect(down, track);
    p.fillRect(Thumb(left, right, w, across.width(), true, across.top()), thumb);
    p.fillRect(Thumb(top, bottom, h, down.height(), false, down.left()), thumb);
}
