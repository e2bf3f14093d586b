#include "app/View.h"

#include "app/Unit1.h"
#include "curve/uCurve.h"
#include "editor/uDravel.h"
#include "session/Session.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

enum TViewCommand { vcZoomIn, vcZoomOut, vcHome, vcFit, vcLeft, vcRight, vcUp, vcDown };

struct TViewKey {
    TViewCommand Command;
    const char* Name;
    TShortCut Keys;
};
// Plus and Minus are their own keys, and Qt's; on most keyboards Plus is
// Shift with the key of =, which is why Ctrl+= zooms in too.
const TViewKey ViewKeys[] = {
    { vcZoomIn, "ZoomInAction", ShortCut('+', scCtrl) },
    { vcZoomIn, "ZoomInEqualsAction", ShortCut('=', scCtrl) },
    { vcZoomOut, "ZoomOutAction", ShortCut('-', scCtrl) },
    { vcHome, "ZoomHomeAction", ShortCut('0', scCtrl) },
    { vcHome, "ZoomHomeOneAction", ShortCut('1', 0) },
    { vcFit, "FitAction", ShortCut('4', 0) },
    { vcFit, "FitShiftOneAction", ShortCut('1', scShift) },
    { vcLeft, "ScrollLeftAction", ShortCut(VK_LEFT, scCtrl) },
    { vcRight, "ScrollRightAction", ShortCut(VK_RIGHT, scCtrl) },
    { vcUp, "ScrollUpAction", ShortCut(VK_UP, scCtrl) },
    { vcDown, "ScrollDownAction", ShortCut(VK_DOWN, scCtrl) },
};

// A notch of the wheel: Qt's eighths of a degree, and the screen pixels it
// scrolls.
constexpr int Notch = 120;
constexpr int NotchPixels = 40;
// The room left around a fitted drawing.
constexpr int FitMargin = 16;

} // namespace

TPanelView::TPanelView(TForm1* Form, TWinControl* Panel, _Dravel* Editor)
    : Form(Form)
    , Panel(Panel)
    , Editor(Editor)
{
    for (const TViewKey& k : ViewKeys) {
        auto* action = new TAction(Form);
        action->Name = k.Name;
        action->Tag = k.Command;
        action->OnExecute = MakeMethod(this, &TPanelView::ActionExecute);
        action->ShortCut = k.Keys;
    }
    SetViewGestures(Panel, [this](const TViewGesture& G) { Gesture(G); });
    // A point window is centred on its point (and shows the hand); a
    // handle stands with its top-left corner on the curve's box.
    SetViewAnchors(Panel,
        [](TControl* Window) { return Window->Cursor == crHandPoint ? TPoint(Window->Width / 2, Window->Height / 2) : TPoint(0, 0); });
}

TPanelView::~TPanelView()
{
    SetViewGestures(Panel, nullptr);
    SetPanelView(Panel, TViewMap());
    SetViewAnchors(Panel, nullptr);
}

TViewMap TPanelView::View() const { return PanelView(Panel); }

void TPanelView::ActionExecute(TObject* Sender)
{
    auto* action = dynamic_cast<TAction*>(Sender);
    if (!action)
        return;
    switch (action->Tag) {
    case vcZoomIn:
        Zoom(1);
        break;
    case vcZoomOut:
        Zoom(-1);
        break;
    case vcHome:
        Home();
        break;
    case vcFit:
        Fit();
        break;
    case vcLeft:
        ScrollByTenths(-1, 0);
        break;
    case vcRight:
        ScrollByTenths(1, 0);
        break;
    case vcUp:
        ScrollByTenths(0, -1);
        break;
    case vcDown:
        ScrollByTenths(0, 1);
        break;
    default:
        break;
    }
}

void TPanelView::Set(const TViewMap& Next)
{
    if (Next == View())
        return;
    SetViewExtents(Panel, DrawingExtents());
    SetPanelView(Panel, Next);
    // The panel's pixels are drawn again through the new view, as after a
    // resize; the windows on it have already taken their places.
    Editor->RedrawAll(Editor->Curves);
    Form->Session->UpdateTitle();
}

bool TPanelView::ZoomAbout(int Steps, TPoint At)
{
    const TViewMap was = View();
    Set(was.ZoomedAbout(TViewMap::StepScale(was.Scale(), Steps), At));
    return View() != was;
}

bool TPanelView::Zoom(int Steps) { return ZoomAbout(Steps, TPoint(Panel->ClientWidth / 2, Panel->ClientHeight / 2)); }

bool TPanelView::Home()
{
    const bool away = !View().IsHome();
    Set(TViewMap());
    return away;
}

TRect TPanelView::DrawingExtents() const
{
    TRect all;
    bool any = false;
    for (int i = 0; i < Editor->Curves->Count; ++i) {
        const _Curve* c = Editor->CurveAt(i);
        // The curve's box stands a margin off its extents, for its handles.
        const TRect& b = c->Box;
        const long long m = c->Margin;
        const auto inner = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
        const TRect box(inner(std::min(b.Left, b.Right) + m), inner(std::min(b.Top, b.Bottom) + m),
            inner(std::max(b.Left, b.Right) - m + 1LL), inner(std::max(b.Top, b.Bottom) - m + 1LL));
        if (box.Right <= box.Left || box.Bottom <= box.Top)
            continue;
        if (!any) {
            all = box;
            any = true;
            continue;
        }
        all.Left = std::min(all.Left, box.Left);
        all.Top = std::min(all.Top, box.Top);
        all.Right = std::max(all.Right, box.Right);
        all.Bottom = std::max(all.Bottom, box.Bottom);
    }
    return all;
}

bool TPanelView::Fit()
{
    const TViewMap was = View();
    Set(TViewMap::Fitting(DrawingExtents(), Panel->ClientWidth, Panel->ClientHeight, FitMargin));
    return View() != was;
}

bool TPanelView::Scroll(int Dx, int Dy)
{
    const TViewMap was = View();
    Set(was.Scrolled(Dx, Dy));
    return View() != was;
}

bool TPanelView::ScrollByTenths(int Dx, int Dy)
{
    return Scroll(Dx * std::max(1, Panel->ClientWidth / 10), Dy * std::max(1, Panel->ClientHeight / 10));
}

void TPanelView::Gesture(const TViewGesture& G)
{
    switch (G.Kind) {
    case TViewGesture::Wheel:
        if (G.Ctrl) {
            // A fine wheel or a touchpad turns in small parts of a notch.
            WheelRest += G.WheelY != 0 ? G.WheelY : G.WheelX;
            const int steps = WheelRest / Notch;
            WheelRest -= steps * Notch;
            if (steps != 0)
                ZoomAbout(steps, G.At);
            return;
        }
        // The wheel turned away from the user scrolls up; Shift turns a
        // vertical wheel sideways.
        if (G.Shift)
            Scroll(-(G.WheelX != 0 ? G.WheelX : G.WheelY) * NotchPixels / Notch, 0);
        else
            Scroll(-G.WheelX * NotchPixels / Notch, -G.WheelY * NotchPixels / Notch);
        return;
    case TViewGesture::PanStart:
        Panning = true;
        PanFrom = G.At;
        PanView = View();
        return;
    case TViewGesture::PanMove:
        if (Panning)
            Set(PanView.Scrolled(PanFrom.x - G.At.x, PanFrom.y - G.At.y));
        return;
    case TViewGesture::PanEnd:
        Panning = false;
        return;
    }
}

void TPanelView::Opened(bool Image)
{
    if (!Image) {
        Set(TViewMap());
        return;
    }
    const TRect e = DrawingExtents();
    const long long w = static_cast<long long>(e.Right) - e.Left, h = static_cast<long long>(e.Bottom) - e.Top;
    const long long pw = Panel->ClientWidth, ph = Panel->ClientHeight;
    // A small image opens at 100 % as it always did (its coordinates are
    // the panel's pixels, and the title names no zoom); only one that would
    // be cut off is fitted.
    const bool fits = e.Left >= 0 && e.Top >= 0 && e.Right <= pw && e.Bottom <= ph;
    if (w > 0 && h > 0 && !fits)
        Fit();
    else
        Set(TViewMap());
}

std::string TPanelView::ZoomText() const
{
    const double scale = View().Scale();
    if (scale == 1)
        return std::string();
    const double percent = scale * 100;
    char text[32];
    if (percent < 10)
        std::snprintf(text, sizeof text, "%.1f%%", percent);
    else
        std::snprintf(text, sizeof text, "%.0f%%", percent);
    return text;
}

void TForm1::CreateViewCommands() { View = new TPanelView(this, Panel1, Editor); }

void TForm1::DestroyViewCommands()
{
    delete View;
    View = nullptr;
}

TViewAtHome::TViewAtHome(TPanelView* View)
    : View(View)
{
    if (View) {
        Saved = View->View();
        View->Set(TViewMap());
    }
}

TViewAtHome::~TViewAtHome()
{
    if (View)
        View->Set(Saved);
}
