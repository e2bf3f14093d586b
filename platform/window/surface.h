#pragma once

// A window's side in the layer: its widget or window of its own, its
// surface and the lines kept on it. Only the layer's sources include this.

#include "gdi/dc.h"
#include "vcl.h"
#include "winapi.h"
#include "window/composited.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QObject;
class QPainter;

namespace platform::detail {

// The outer frame that a bordered top-level form had on the original
// platform: stored form sizes are outer sizes, and the client area is what
// remains inside this frame.
constexpr int FrameLeft = 4;
constexpr int FrameTop = 30;
constexpr int FrameRight = 4;
constexpr int FrameBottom = 4;
constexpr int FrameWidth = FrameLeft + FrameRight;
constexpr int FrameHeight = FrameTop + FrameBottom;

// A one-pixel line or arc drawn on a window's surface, with everything its
// pixels depend on: redrawn alone, it puts the same pixels in the same place.
struct RetainedOp {
    enum Kind { Stroke, Arc } kind = Stroke;
    std::shared_ptr<const FlatPath> path; // a stroke's points
    std::array<int, 8> arc {}; // an arc's rectangle and rays
    PenParams pen {};
    int phase = 0; // the dash phase the stroke starts with
    int bkMode = OPAQUE;
    COLORREF bkColour = 0;
    QRect box; // every pixel it may touch
    bool operator==(const RetainedOp& o) const;
};

// The lines on a window's surface since its last refresh, kept so that the
// next refresh redraws only where it differs from the last one.
struct RetainedDrawing {
    // The surface holds its look with exactly these drawn on it, in order.
    bool valid = false;
    std::vector<RetainedOp> drawn;
    // A refresh is being recorded and has not reached the pixels yet.
    bool recording = false;
    std::vector<RetainedOp> ops;
};

} // namespace platform::detail

struct TControlImpl {
    // The layer's side of a control, which the class library keeps out of
    // the editor's sight.
    static TControlImpl* Of(const TControl* control) { return control->FImpl.get(); }

    TControl* control = nullptr;
    QPointer<QWidget> widget;
    HWND handle = nullptr;
    // What GetWindowDC draws on: the window's own pixels, kept between
    // paints. Allocated the first time something draws on the window.
    QImage surface;
    bool hasSurface = false;
    HRGN region = nullptr;
    // While a repaint of the surface waits to be handed to the screen: the
    // surface as the screen had it before, to hand over only what differs.
    QImage shown;
    bool comparing = false;
    platform::detail::RetainedDrawing retained;
    // Made with the composited back end: as a child form the control is a
    // window of its parent's own (own), and until it has a parent or must
    // show as a window of the desktop it has no widget at all.
    bool composited = false;
    std::unique_ptr<platform::detail::OwnWindow> own;
    // The windows of its own that this control's widget shows.
    std::unique_ptr<platform::detail::OwnHost> host;

    // The size the surface has: the widget's, or the own window's.
    QSize SurfaceSize() const;
    // A widget-less top-level form gets its widget.
    QWidget* Materialise();
    QImage& Surface();
    QImage NewSurface(QSize size) const;
    void RepaintSurface();
    void ResizeSurface();
};

namespace platform::detail {

// The widget of a window; a form that has stood without one gets it
// (window/windows.cpp).
QWidget* WidgetFromHandle(HWND wnd);

// How a window's context reaches its surface (window/surface.cpp), and the
// one-pixel lines and arcs it keeps there (window/retained.cpp); registered
// with gdi/ when the first window context is made.
extern const WindowSurfaceCalls SurfaceCalls;
bool RecordWindowStroke(DCObject& dc, const std::shared_ptr<const FlatPath>& path, const PenParams& pen, bool continueFromPen);
bool RecordWindowArc(DCObject& dc, const std::array<int, 8>& arc, const PenParams& pen);

// What this folder asks of the controls above it, which controls/ registers
// when the first control is made. Until then there is no control to ask
// about: no widget is a control's, and a look paints nothing over the
// control's colour that a new surface starts in.
struct ControlCalls {
    // The windowed control whose widget this is, if it has a window handle.
    TControl* (*windowControl)(QObject* object);
    // True for the plain window of forms and panels.
    bool (*isSurfaceWindow)(const QWidget* w);
    // Paints the control's own look (colour, bevels, shape) at the size of
    // what the painter paints on.
    void (*paintLook)(TControl* control, QPainter& painter);
};
void RegisterControls(const ControlCalls* calls);
extern const ControlCalls* RegisteredControls;

inline TControl* WindowControl(QObject* object) { return RegisteredControls ? RegisteredControls->windowControl(object) : nullptr; }
inline bool IsSurfaceWindow(const QWidget* w) { return RegisteredControls && RegisteredControls->isSurfaceWindow(w); }
inline void PaintLook(TControl* control, QPainter& painter)
{
    if (RegisteredControls)
        RegisteredControls->paintLook(control, painter);
}

} // namespace platform::detail
