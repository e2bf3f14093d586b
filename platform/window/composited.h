#pragma once

// Child forms that the layer draws and hit-tests itself.
//
// A panel may hold tens of thousands of small glyph-shaped forms. As Qt
// widgets each of them costs a walk over all its siblings whenever it moves,
// shows or repaints, so a form made with the composited back end that is
// given a parent becomes a window of the layer's own instead: it keeps its
// handle, place, size, shape, visibility and place in the stacking, and its
// parent's widget paints it over the parent's surface and hands it the mouse
// messages that fall on it. A spatial index finds the windows under a point
// or a dirty rectangle without looking at the others.

#include "winapi.h"

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QMouseEvent;
class QPainter;
class QWidget;
class TControl;
class TWinControl;
struct TControlImpl;

namespace platform::detail {

struct OwnPile;

struct OwnWindow {
    TControlImpl* impl = nullptr;
    // The parent whose widget shows the window.
    TControlImpl* host = nullptr;
    std::list<OwnWindow*>::iterator place;
    // Orders the stacking: a higher rank stands above a lower one.
    std::int64_t rank = 0;
    QRect geometry; // in the parent's client coordinates
    // Where it was placed: the same as geometry unless the parent shows
    // its drawing through a view, which places the window on screen.
    QRect placed;
    bool visible = false;
    bool masked = false;
    QRegion mask; // in the window's own coordinates
    std::size_t maskHash = 0;
    int cursor = 0;
    // The part of the parent it can change on screen, kept with every
    // change of place, size, shape or visibility: every query reads it.
    QRect footprint;
    // The pile the window stands in and its slot there; none while it
    // cannot be seen.
    OwnPile* pile = nullptr;
    std::size_t pileSlot = 0;
};

// The shown windows of one place, size and shape. The index holds piles,
// not windows: a pile of a thousand windows costs a query what one window
// does, and only its top windows can be seen.
struct OwnPile {
    QRect geometry;
    bool masked = false;
    QRegion mask;
    std::size_t maskHash = 0;
    QRect footprint;
    std::vector<OwnWindow*> windows;
    // Whether windows runs from the lowest to the highest rank; a restack
    // or a removal leaves it to be sorted on the next query that needs it.
    bool ordered = true;
    // The cells of the index the pile stands in, each with its slot there.
    std::vector<std::pair<std::int64_t, std::size_t>> cells;
    bool big = false;
    std::uint64_t stamp = 0;
    // Its place in the host's piles.
    std::size_t slot = 0;
};

struct OwnPileKey {
    QRect geometry;
    bool masked;
    std::size_t hash;
    bool operator==(const OwnPileKey&) const = default;
};
struct OwnPileKeyHash {
    std::size_t operator()(const OwnPileKey& k) const;
};

struct OwnHost {
    std::list<OwnWindow*> stack; // the lowest first
    std::unordered_map<std::int64_t, std::vector<OwnPile*>> cells;
    // Piles too large to index by cell, looked at every time.
    std::vector<OwnPile*> big;
    // Every pile, each at its slot.
    std::vector<std::unique_ptr<OwnPile>> piles;
    // Every pile by its place and shape, so that a window finds the pile
    // that fits it without looking through every pile of its cell, of
    // which there are hundreds where thousands of handles are shown.
    std::unordered_multimap<OwnPileKey, OwnPile*, OwnPileKeyHash> shapes;
    // The window that took the first press keeps the mouse while Qt holds
    // it for the parent's widget; null when the parent itself took it.
    OwnWindow* grab = nullptr;
    // What has to be painted again, gathered until the step is over: Qt's
    // own dirty region grows by one union per call, and a step can change
    // thousands of windows.
    std::vector<QRect> dirty;
    QRect dirtyBounds;
    // The cursor shape last given to the host's widget for a window under
    // the pointer; hostCursor when none.
    int shownCursor = 0;
    bool cursorFromWindow = false;
};

// The control becomes a window of the parent's own, on top of its stacking.
void AttachOwn(TControl* control, TWinControl* parent, int left, int top, int width, int height, bool visible, int cursor);
// Takes the window off its parent, hidden.
void DetachOwn(TControlImpl* impl);
// A parent of windows of its own is going.
void ForgetHost(TControlImpl* host);
void OwnSetGeometry(TControlImpl* impl, const QRect& geometry);
void OwnSetVisible(TControlImpl* impl, bool visible);
// A null mask shows the whole window.
void OwnSetMask(TControlImpl* impl, const QRegion* mask);
void OwnSetCursor(TControlImpl* impl, int cursor);
// Marks part of the window (its own coordinates) for repainting; a null
// rectangle marks all of it.
void OwnInvalidate(TControlImpl* impl, const QRect& area = QRect());
// Visible, and its parent shown on screen.
bool OwnShown(const TControlImpl* impl);
// The screen position of the window's top-left pixel; false while its
// parent has no window on screen.
bool OwnOrigin(const TControlImpl* impl, QPoint& origin);

// Stacking. A raise can wait until the step is over, like the raises of
// widgets, and is dropped when it would leave the window where it stands.
void OwnRaise(TControlImpl* impl);
void DeferOwnRaise(TControlImpl* impl);
void SettleOwnRaises();
bool OwnRaisesPending();
// Drops the raises put off when they name, in their order, the windows on
// top of one parent's stacking, which they would leave where they stand;
// false when they may move a window.
bool DropOwnRaisesInPlace();
// Hands what the windows changed to their parents' widgets to repaint.
void SettleOwnDirt();
bool OwnDirtPending();
void OwnLower(TControlImpl* impl);
// Puts the window directly below a sibling of the same parent.
void OwnStackUnder(TControlImpl* impl, TControlImpl* sibling);
// The sibling right above (or below) the window, or null.
TControlImpl* OwnNeighbour(TControlImpl* impl, bool above);
// The lowest sibling that keeps its place above the others (a stay-on-top
// form other than this one), or null.
TControlImpl* OwnLowestStayOnTop(TControlImpl* impl);
// The parent's own windows, the lowest first.
std::vector<HWND> OwnChildren(TControlImpl* host);

// Paints the parent's own windows that meet dirty over what the painter
// has painted of the parent.
void CompositeChildren(TControlImpl* host, QPainter& painter, const QRegion& dirty);
// The parent's view changed: its windows take their places in it.
void OwnFollowView(TControlImpl* host);
// Hands a mouse event that reached the parent's widget to the window of its
// own under the pointer (or holding the mouse); false when it is the
// parent's own.
bool RouteMouseToOwn(TControl* host, QWidget* widget, QMouseEvent* event);

} // namespace platform::detail
