#pragma once

// The layer's inside: handle tables, window surfaces and the Qt widgets
// behind the controls. Only the layer's own sources include this.

#include "vcl.h"
#include "winapi.h"
#include "window/composited.h"

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QMouseEvent;

namespace platform::detail {

// Canvases alive, for the layer's accounting.
extern int CanvasCount;

// The outer frame that a bordered top-level form had on the original
// platform: stored form sizes are outer sizes, and the client area is what
// remains inside this frame.
constexpr int FrameLeft = 4;
constexpr int FrameTop = 30;
constexpr int FrameRight = 4;
constexpr int FrameBottom = 4;
constexpr int FrameWidth = FrameLeft + FrameRight;
constexpr int FrameHeight = FrameTop + FrameBottom;

// ----- handle tables -------------------------------------------------------

// A flattened line, arc or Bezier chain and the box of its points.
// A pen as the drawing code sees it.
struct PenParams {
    QRgb colour;
    TPenStyle style;
    int width;
    TPenMode mode;
};

struct FlatPath {
    std::vector<QPointF> points;
    QRect bounds;
    // How far the dash phase runs along the points, once worked out.
    mutable int phaseAdvance = -1;
};

struct DCObject {
    enum Kind { Window, Display, Bitmap } kind = Display;
    HWND wnd = nullptr;
    TBitmap::Impl* bitmap = nullptr;
    int bkMode = OPAQUE;
    COLORREF bkColour = 0xFFFFFF; // white, as every new context starts
    QPoint pos;
    int dashPhase = 0;
    bool inPath = false;
    bool pathReady = false;
    QPainterPath path;
    // While the path holds one text and nothing else: what its outline
    // depends on, and the path's length right after the text went in.
    QString pathGlyph;
    int pathGlyphElements = -1;
    // A text whose outline is already kept waits here instead of being laid
    // out into the path; it goes in only if anything else follows it.
    struct PendingText {
        QFont font;
        QString text;
        QPointF baseline;
    };
    std::optional<PendingText> pathText;
    // The last Bezier chain flattened here, with the numbers it
    // came from: a curve redrawn unchanged is not flattened again.
    std::vector<int> bezierKey;
    std::shared_ptr<const FlatPath> bezierFlat;
};

struct RegionObject {
    QRegion region;
    HWND owner = nullptr; // set once a window has taken the region over
};

HWND RegisterWindow(TControl* control);
void UnregisterWindow(HWND wnd);
TControl* ControlFromHandle(HWND wnd); // sets the last error when stale
QWidget* WidgetFromHandle(HWND wnd);

HDC RegisterDC(std::unique_ptr<DCObject> dc);
DCObject* DCFromHandle(HDC dc);
void UnregisterDC(HDC dc);

HRGN RegisterRegion(QRegion region);
RegionObject* RegionFromHandle(HRGN rgn);
void UnregisterRegion(HRGN rgn);

// ----- conversions ----------------------------------------------------------

QRgb ToRgb(TColor colour);
TColor FromRgb(QRgb rgb);
QFont ToQFont(const TFont& font);
Qt::CursorShape ToCursorShape(TCursor cursor);

// ----- drawing ------------------------------------------------------------

// Where a device context draws: an image and the position of its top-left
// pixel in the context's coordinates. A window's surface covers the whole
// window; a bitmap keeps only the part that has been drawn on, and is made
// to cover `need` first. Null image for the display, or when nothing of
// `need` lies on the bitmap.
struct Target {
    QImage* image = nullptr;
    QPoint origin;
};
// How a caller uses the target: drawing on it, reading its pixels, or only
// asking for its extent.
enum class Access { Write, Read, Bounds };
Target TargetFor(DCObject& dc, const QRect& need, Access access = Access::Write);
// Marks a drawn area (in the context's coordinates) for repainting.
void TargetChanged(DCObject& dc, const QRect& area);
// The colour of a pixel, CLR_INVALID where there is none.
COLORREF PixelOf(DCObject& dc, int x, int y);

QRegion RegionFromPath(const QPainterPath& path);
// Glyph outlines are kept once rasterised (glyphcache.cpp). TextOut notes a
// text it puts into a path; PathRegion gives the path's region, from the
// cache when the path is exactly one such text; ForgetPathText clears the
// note when a path starts again or is used up.
void NoteTextInPath(DCObject& dc, int elementsBefore, const QFont& font, const QString& text, QPoint at);
void ForgetPathText(DCObject& dc);
QRegion PathRegion(DCObject& dc);
// Puts a text into the path at its baseline, or, when the path is empty and
// the text's outline is kept, only notes it there. Every other change to a
// path first lays a noted text out with FlushPathText.
void AddTextToPath(DCObject& dc, const QFont& font, const QString& text, QPoint cell, qreal ascent);
void FlushPathText(DCObject& dc);

// Held while a modal dialog runs: when it ends, the window that was active
// before gets the keyboard again. A window manager does that, but without
// one the focus stays nowhere and the next shortcut is lost.
class KeepActiveWindow {
public:
    KeepActiveWindow();
    ~KeepActiveWindow();
    KeepActiveWindow(const KeepActiveWindow&) = delete;
    KeepActiveWindow& operator=(const KeepActiveWindow&) = delete;

private:
    QPointer<QWidget> Window;
};

// A file dialog's filter, "Drawings (*.curves)|*.curves|All files|*", as the
// dialog's name filters: each description once, with its patterns.
QStringList NameFilters(const std::string& filter);

// ----- bitmaps -------------------------------------------------------------

// A line drawn on a bitmap that has not been rasterised yet.
struct PendingStroke {
    std::shared_ptr<const FlatPath> path;
    PenParams pen;
    bool continueFromPen = false;
    int phase = 0;
    // An arc call instead of a line: its rectangle and rays, and no path.
    bool isArc = false;
    std::array<int, 8> arc {};
};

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

struct TBitmap::Impl {
    int width = 0;
    int height = 0;
    // Only the part drawn on since the bitmap was last cleared to one colour
    // is stored; every other pixel is the background. A hit bitmap the size
    // of the panel then costs about the size of its curve.
    QRect area;
    QImage image; // covers area
    QImage spare; // a buffer kept from before the last clear
    QRgb background = 0xFF000000u;
    HDC dc = nullptr;

    // Wide lines drawn since the last rasterisation, and the box they may
    // touch: most bitmaps are drawn on far more often than they are read.
    std::vector<platform::detail::PendingStroke> pending;
    QRect pendingBox;
    // What the stored part holds when it holds nothing but these strokes
    // drawn on the background; kept across a clear together with the
    // pixels, so that the same drawing after the clear costs nothing.
    std::vector<platform::detail::PendingStroke> recipe;
    bool exact = true;
    std::vector<platform::detail::PendingStroke> keptRecipe;
    QImage keptImage;
    QRect keptArea;
    QRgb keptBackground = 0;
    bool rasterising = false;

    void Record(platform::detail::PendingStroke stroke);
    // Draws what is pending; every read and every other drawing comes
    // after it.
    void Rasterise();

    QRect Bounds() const { return QRect(0, 0, width, height); }
    // Makes the stored part cover need, clipped to the bitmap; false when
    // nothing of need lies on it.
    bool Cover(const QRect& need);
    void Clear(QRgb colour);
    void Resize(int w, int h);
    QRgb Pixel(int x, int y);
    // One pixel as it will be once what is pending is drawn, worked out
    // without drawing it: a hit test reads one pixel of every curve's
    // bitmap, and drawing them all would hold a panel-sized image each.
    QRgb PendingPixel(int x, int y);
    // Pixels worked out so since the last stroke was recorded: a caller
    // that reads many is better served by drawing them all once.
    int pendingReads = 0;
};

// ----- controls ------------------------------------------------------------

struct TControlImpl {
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

// Brings a widget to the top of its siblings. A top-level window is left
// where it is on a platform that keeps no stacking of windows (offscreen,
// minimal): there is nothing to change, and Qt would warn on every raise.
void RaiseWidget(QWidget* widget);
// Raises a window once the current step is over, unless the raises of the
// step leave it where it stands.
void DeferRaise(QWidget* widget);
// Takes a widget that is going, and everything inside it, off the raises
// put off.
void ForgetRaises(QWidget* widget);
// Applies the raises put off so far; due before the stacking is read or
// changed any other way, or a window is made.
void SettleStackingNow();
// Called before a surface is repainted: the screen is then handed only the
// pixels that differ, once the step is over.
void BeginSurfaceRepaint(TControlImpl* impl);
void ForgetSurface(TControlImpl* impl);
// The rows of area in which now differs from before, as bands of whole-row
// spans; before holds area's pixels as they were, from its top-left.
QRegion ChangedRows(const QImage& before, const QImage& now, const QRect& area);
// Windows left out of painting while another of the same shape lies
// exactly over them (covering.cpp). A window's place, shape, look or
// stacking changed: any mark on it or on what it covered comes off at once.
void CoveringChanged(QWidget* w);
// A window is going.
void ForgetCovering(QWidget* w);
// True while the window lies under another of its shape and is not painted.
bool LeftOutOfPainting(const QWidget* w);
bool CoveringPending();
void SettleCovering();
// The saving was switched on or off: every mark comes off, and with the
// saving on every window is looked at again.
void CoveringSwitched();
// A form whose colour is its colour key paints nothing of its own.
bool LookIsOpaque(TControl* control);
// A child form paints every pixel of its shape itself, unless a colour key
// makes it see-through.
bool CoversItsShape(QWidget* child);
// True for the plain window of forms and panels.
bool IsSurfaceWindow(const QWidget* w);
// Does all that was put off.
void Settle();
// Asks for Settle once the current event is handled.
void PostSettle();

// Retained drawing (retained.cpp). A refresh of a surface starts recording
// instead of repainting; false when the surface cannot record.
bool BeginRetainedFrame(TControlImpl* impl);
// Records a one-pixel line or arc on a window surface, or draws it and
// keeps it in the list when the surface is not recording; false when the
// caller must draw it plainly.
bool RecordStroke(DCObject& dc, const std::shared_ptr<const FlatPath>& path, const PenParams& pen, bool continueFromPen);
bool RecordArc(DCObject& dc, const std::array<int, 8>& arc, const PenParams& pen);
// Brings the surface's pixels up to what was recorded; due before anything
// reads or changes them in another way.
void ResolveFrame(TControlImpl* impl);
void ResolveFrames();
bool FramesPending();
void ForgetFrame(TControlImpl* impl);
// The surface was repainted with its plain look (nothing drawn on it), or
// changed in a way the list does not describe.
void SurfaceRepainted(TControlImpl* impl);
void SurfaceChanged(TControlImpl* impl);
// True while a kept line is drawn: the list already describes it.
extern bool DrawingRetained;
// True while a surface is brought up to date: it hands the screen its
// changes itself.
extern bool ReplayingRetained;

// Hands a window's repaint taken from the queue to the application's hook;
// true when the hook handled it. A repaint while a message is handled is
// not from the queue and passes no hook.
bool HookPaint(HWND wnd);
// Hands a mouse event to the application's hook; true when handled.
// The message's window position is taken from origin, the window's
// top-left corner in the widget.
bool HookMouse(TControl* control, QWidget* widget, QMouseEvent* event, QPoint origin = QPoint());

// Closes the connection that showed the X server to be there, once Qt has
// its own; see startup.cpp.
void ReleaseDisplayProbe();
// The windowed control whose widget this is, if it has a window handle.
TControl* WindowControl(QObject* object);
// Marks a message being handled while it lives: repaints sent meanwhile do
// not reach the application's hook.
struct HandlingMessage {
    HandlingMessage();
    ~HandlingMessage();
    HandlingMessage(const HandlingMessage&) = delete;
    HandlingMessage& operator=(const HandlingMessage&) = delete;
};
void PaintControl(TControl* control, QWidget* widget, QPaintEvent* event);
// Deletes a widget now, or later if it is delivering an event.
void DisposeWidget(QWidget* widget);
extern int DispatchDepth;

// Creates the components a form resource describes and sets their
// properties; event handlers are bound later by the form's own table.
void ReadFormResource(TForm* form, const char* text);

// The family that stands in for a font face that Linux does not have.
QString MapFontFamily(const std::string& face);

} // namespace platform::detail
