#include "window/composited.h"

#include "gdi/convert.h"
#include "gdi/handles.h"
#include "gdi/view.h"
#include "testing.h"
#include "window/messages.h"
#include "window/presentation.h"
#include "window/retained.h"
#include "window/surface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <unordered_map>

using namespace platform::detail;

// Qt's private record of the widget that holds the mouse from the first
// button down to the last one up. The windows of a widget's own must read
// that hold, to send everything to the window that took the press, and end
// it as a hidden widget would; Qt offers no public way to do either, so this
// declaration and QtMouseHold are the layer's only use of it.
extern QWidget* qt_button_down;

namespace {

// Whether widget holds the mouse; with end set, its hold ends.
bool QtMouseHold(QWidget* widget, bool end = false)
{
    if (!widget || qt_button_down != widget)
        return false;
    if (end)
        qt_button_down = nullptr;
    return true;
}

// Glyph windows are some twenty pixels across: most stand in one to four
// cells.
constexpr int CellShift = 5;
// A window that spans more cells than this is kept apart and looked at on
// every query instead.
constexpr long long MostCells = 64;
constexpr std::int64_t RankStep = std::int64_t(1) << 20;

std::int64_t CellKey(int cx, int cy)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy));
}

int CellOf(int v) { return v >> CellShift; }

std::uint64_t NextStamp = 0;

OwnHost& HostOf(TControlImpl* host)
{
    if (!host->host)
        host->host = std::make_unique<OwnHost>();
    return *host->host;
}

// The part of the parent the window can change on screen.
QRect Footprint(const OwnWindow& w)
{
    if (!w.visible || w.geometry.isEmpty())
        return QRect();
    if (!w.masked)
        return w.geometry;
    return (w.mask.boundingRect() & QRect(QPoint(0, 0), w.geometry.size())).translated(w.geometry.topLeft());
}

// Where the window shows: where it was placed, or, when its parent shows
// its drawing through a view, the place the view gives it.
QRect ShownPlace(const OwnWindow& w)
{
    const TViewMap* view = WindowView(w.host->handle);
    return view ? PlacedThroughView(*view, w.host->handle, w.impl->control, w.placed) : w.placed;
}

bool Fits(const OwnPile& pile, const OwnWindow& w)
{
    return pile.geometry == w.geometry && pile.masked == w.masked && pile.maskHash == w.maskHash && pile.mask == w.mask;
}

void UnindexPile(OwnHost& h, OwnPile& pile)
{
    if (pile.big) {
        h.big.erase(std::find(h.big.begin(), h.big.end(), &pile));
        pile.big = false;
    }
    for (const auto& [key, slot] : pile.cells) {
        auto at = h.cells.find(key);
        std::vector<OwnPile*>& cell = at->second;
        // The last pile of the cell takes the slot.
        OwnPile* last = cell.back();
        cell[slot] = last;
        cell.pop_back();
        if (last != &pile)
            for (auto& [k, s] : last->cells)
                if (k == key) {
                    s = slot;
                    break;
                }
        if (cell.empty())
            h.cells.erase(at);
    }
    pile.cells.clear();
}

void IndexPile(OwnHost& h, OwnPile& pile)
{
    const QRect area = pile.footprint;
    const int x0 = CellOf(area.left()), x1 = CellOf(area.right()), y0 = CellOf(area.top()), y1 = CellOf(area.bottom());
    if ((static_cast<long long>(x1) - x0 + 1) * (static_cast<long long>(y1) - y0 + 1) > MostCells) {
        h.big.push_back(&pile);
        pile.big = true;
        return;
    }
    // Out of memory half way, the pile stands in the cells it names and in
    // no other: what may fail comes before what records it.
    pile.cells.reserve(
        pile.cells.size() + static_cast<std::size_t>((static_cast<long long>(x1) - x0 + 1) * (static_cast<long long>(y1) - y0 + 1)));
    for (int cy = y0; cy <= y1; ++cy)
        for (int cx = x0; cx <= x1; ++cx) {
            const std::int64_t key = CellKey(cx, cy);
            std::vector<OwnPile*>& cell = h.cells[key];
            cell.push_back(&pile);
            pile.cells.emplace_back(key, cell.size() - 1);
        }
}

OwnPileKey ShapeOf(const OwnPile& pile) { return { pile.geometry, pile.masked, pile.maskHash }; }

void KeepShape(OwnHost& h, OwnPile& pile) { h.shapes.emplace(ShapeOf(pile), &pile); }

void ForgetShape(OwnHost& h, OwnPile& pile)
{
    auto [at, end] = h.shapes.equal_range(ShapeOf(pile));
    for (; at != end; ++at)
        if (at->second == &pile) {
            h.shapes.erase(at);
            return;
        }
}

// The pile that fits the window, other than besides: one of its place and
// shape has its footprint, and so stands in the cell of the footprint's
// top-left corner, or among the big ones. No two piles fit one window, so
// the table of shapes finds the same pile.
OwnPile* PileFor(OwnHost& h, const OwnWindow& w, const OwnPile* besides = nullptr)
{
    if (platform::Optimised(platform::PilesByShape)) {
        auto [at, end] = h.shapes.equal_range(OwnPileKey { w.geometry, w.masked, w.maskHash });
        for (; at != end; ++at)
            if (at->second != besides && Fits(*at->second, w))
                return at->second;
        return nullptr;
    }
    const QRect area = w.footprint;
    const int x0 = CellOf(area.left()), x1 = CellOf(area.right()), y0 = CellOf(area.top()), y1 = CellOf(area.bottom());
    const std::vector<OwnPile*>* candidates = &h.big;
    if ((static_cast<long long>(x1) - x0 + 1) * (static_cast<long long>(y1) - y0 + 1) <= MostCells) {
        auto at = h.cells.find(CellKey(x0, y0));
        if (at == h.cells.end())
            return nullptr;
        candidates = &at->second;
    }
    for (OwnPile* pile : *candidates)
        if (pile != besides && Fits(*pile, w))
            return pile;
    return nullptr;
}

// Takes the window out of its pile, and the pile out of the index when it
// was the last there.
void Unindex(OwnWindow& w)
{
    OwnPile* pile = w.pile;
    if (!pile)
        return;
    w.pile = nullptr;
    std::vector<OwnWindow*>& windows = pile->windows;
    OwnWindow* last = windows.back();
    windows[w.pileSlot] = last;
    last->pileSlot = w.pileSlot;
    windows.pop_back();
    if (last != &w)
        pile->ordered = false;
    if (!windows.empty())
        return;
    OwnHost& h = *w.host->host;
    UnindexPile(h, *pile);
    ForgetShape(h, *pile);
    // The last pile kept takes the slot.
    const std::size_t slot = pile->slot;
    h.piles[slot] = std::move(h.piles.back());
    h.piles[slot]->slot = slot;
    h.piles.pop_back();
}

// Puts a window that can be seen on the pile of its place and shape.
void Index(OwnWindow& w)
{
    if (w.footprint.isEmpty())
        return;
    OwnHost& h = *w.host->host;
    OwnPile* pile = PileFor(h, w);
    if (!pile) {
        auto made = std::make_unique<OwnPile>();
        made->geometry = w.geometry;
        made->masked = w.masked;
        made->mask = w.mask;
        made->maskHash = w.maskHash;
        made->footprint = w.footprint;
        made->slot = h.piles.size();
        pile = made.get();
        h.piles.push_back(std::move(made));
        // Out of memory, the new pile goes again, and the index is as it was.
        try {
            IndexPile(h, *pile);
            KeepShape(h, *pile);
            pile->windows.reserve(1);
        } catch (...) {
            ForgetShape(h, *pile);
            UnindexPile(h, *pile);
            h.piles.pop_back();
            throw;
        }
    }
    // The window is named by its pile before the pile is named by it, so
    // that running out of memory leaves it in no pile at all.
    std::vector<OwnWindow*>& windows = pile->windows;
    windows.push_back(&w);
    if (windows.size() > 1 && windows[windows.size() - 2]->rank > w.rank)
        pile->ordered = false;
    w.pile = pile;
    w.pileSlot = windows.size() - 1;
}

// Takes the pile of a window that stands in it alone along to the window's
// new place and shape, which costs less than a new pile for every move of
// a window; false when the window shares its pile or another pile fits it.
bool MovePile(OwnWindow& w)
{
    OwnPile& pile = *w.pile;
    if (pile.windows.size() != 1 || w.footprint.isEmpty())
        return false;
    OwnHost& h = *w.host->host;
    if (PileFor(h, w, &pile))
        return false;
    // The pile's entry in the table of shapes moves along with it, without
    // being freed and made again.
    auto [at, end] = h.shapes.equal_range(ShapeOf(pile));
    while (at != end && at->second != &pile)
        ++at;
    pile.geometry = w.geometry;
    pile.masked = w.masked;
    pile.mask = w.mask;
    pile.maskHash = w.maskHash;
    // A pile that lost its entry when memory ran out gets a new one.
    if (at == end) {
        KeepShape(h, pile);
    } else {
        auto entry = h.shapes.extract(at);
        entry.key() = ShapeOf(pile);
        h.shapes.insert(std::move(entry));
    }
    if (pile.footprint != w.footprint) {
        UnindexPile(h, pile);
        pile.footprint = w.footprint;
        IndexPile(h, pile);
    }
    return true;
}

// Sorts the pile's windows by rank, the lowest first.
void Order(OwnPile& pile)
{
    if (pile.ordered)
        return;
    std::sort(pile.windows.begin(), pile.windows.end(), [](const OwnWindow* a, const OwnWindow* b) { return a->rank < b->rank; });
    for (std::size_t i = 0; i < pile.windows.size(); ++i)
        pile.windows[i]->pileSlot = i;
    pile.ordered = true;
}

// Hosts with dirt not yet handed over.
std::vector<TControlImpl*> DirtyHosts;

void Dirty(TControlImpl* host, const QRect& area)
{
    if (area.isEmpty() || !host->widget)
        return;
    OwnHost& h = *host->host;
    // Windows going away call this from their destructors, so nothing may
    // escape it: out of memory, the dirt becomes the one rectangle around
    // it all, which fits in the room the list already has.
    try {
        if (h.dirty.empty())
            DirtyHosts.push_back(host);
        // Windows of a pile change the same rectangle many times over.
        if (h.dirty.empty() || h.dirty.back() != area)
            h.dirty.push_back(area);
    } catch (const std::bad_alloc&) {
        if (!h.dirty.empty()) {
            const QRect all = h.dirtyBounds | area;
            h.dirty.clear();
            h.dirty.push_back(all);
        }
    }
    h.dirtyBounds |= area;
    try {
        PostSettle();
    } catch (const std::bad_alloc&) {
    }
}

// Runs a change of the window's place, size, shape or visibility: the
// screen repaints where it stood and where it stands, and the index
// follows.
template <class F> void Change(TControlImpl* impl, F&& change)
{
    OwnWindow& w = *impl->own;
    const QRect before = w.footprint;
    change(w);
    w.footprint = Footprint(w);
    const QRect after = w.footprint;
    if (before == after && (w.pile || after.isEmpty())) {
        // The same part of the screen, but perhaps with another size or
        // shape inside it: the window changes piles, and the screen only
        // where the caller says.
        if (w.pile && !Fits(*w.pile, w) && !MovePile(w)) {
            Unindex(w);
            Index(w);
        }
        return;
    }
    if (!w.pile || !MovePile(w)) {
        Unindex(w);
        Index(w);
    }
    Dirty(w.host, before);
    Dirty(w.host, after);
}

// Calls visit with every pile whose footprint meets one of the rectangles
// of areas, each once.
template <class F> void Gather(OwnHost& h, const QRect* areas, std::size_t count, F&& visit)
{
    const std::uint64_t stamp = ++NextStamp;
    for (std::size_t i = 0; i < count; ++i) {
        const QRect& area = areas[i];
        if (area.isEmpty())
            continue;
        auto offer = [&](OwnPile* pile) {
            if (pile->stamp != stamp && pile->footprint.intersects(area)) {
                pile->stamp = stamp;
                visit(pile);
            }
        };
        for (OwnPile* pile : h.big)
            offer(pile);
        const long long x0 = CellOf(area.left()), x1 = CellOf(area.right()), y0 = CellOf(area.top()), y1 = CellOf(area.bottom());
        // A query wider than the index holds cells for walks the cells
        // there are instead of every cell it spans.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<long long>(h.cells.size())) {
            for (auto& [key, cell] : h.cells)
                for (OwnPile* pile : cell)
                    offer(pile);
            continue;
        }
        for (long long cy = y0; cy <= y1; ++cy)
            for (long long cx = x0; cx <= x1; ++cx) {
                auto at = h.cells.find(CellKey(static_cast<int>(cx), static_cast<int>(cy)));
                if (at == h.cells.end())
                    continue;
                for (OwnPile* pile : at->second)
                    offer(pile);
            }
    }
}

bool Contains(const OwnWindow& w, QPoint p)
{
    if (!w.visible || !w.geometry.contains(p))
        return false;
    return !w.masked || w.mask.contains(p - w.geometry.topLeft());
}

OwnWindow* TopAt(OwnHost& h, QPoint p)
{
    SettleStackingNow();
    OwnWindow* top = nullptr;
    const QRect at(p, QSize(1, 1));
    // The windows of a pile share their shape: the highest of them is the
    // one there.
    Gather(h, &at, 1, [&](OwnPile* pile) {
        if (!Contains(*pile->windows.front(), p))
            return;
        for (OwnWindow* w : pile->windows)
            if (!top || w->rank > top->rank)
                top = w;
    });
    return top;
}

bool Paints(const OwnWindow& w) { return w.impl->hasSurface || LookIsOpaque(w.impl->control); }

std::size_t Hash(const QRegion& r)
{
    std::size_t h = static_cast<std::size_t>(r.rectCount());
    for (const QRect& q : r)
        for (int v : { q.x(), q.y(), q.width(), q.height() })
            h = h * 1'000'003u ^ static_cast<std::size_t>(static_cast<unsigned>(v));
    return h;
}

void PaintOne(const OwnWindow& w, QPainter& p, const QRect& dirty)
{
    const QRect g = w.geometry;
    const QRect inside(QPoint(0, 0), g.size());
    TControlImpl* impl = w.impl;
    if (impl->hasSurface && !impl->surface.isNull()) {
        ResolveFrame(impl);
        const QRegion shape = (w.masked ? w.mask & inside : QRegion(inside)).translated(g.topLeft());
        p.save();
        p.setClipRegion(shape, Qt::IntersectClip);
        p.drawImage(g.topLeft(), impl->surface);
        p.restore();
        return;
    }
    const QColor colour = QColor::fromRgb(ToRgb(impl->control->Color));
    if (!w.masked) {
        p.fillRect(g & dirty, colour);
        return;
    }
    for (const QRect& r : w.mask) {
        const QRect at = (r & inside).translated(g.topLeft()) & dirty;
        if (!at.isEmpty())
            p.fillRect(at, colour);
    }
}

std::vector<TControlImpl*> PendingOwnRaises;
// Whether the raises put off so far name windows of one parent each
// standing right above the one raised before it, and the last of them:
// when that one is on top, the raises leave every window where it stands.
bool RaiseChain = true;
TControlImpl* ChainEnd = nullptr;

void Renumber(OwnHost& h)
{
    std::int64_t rank = 0;
    for (OwnWindow* w : h.stack) {
        w->rank = rank;
        rank += RankStep;
    }
}

// Places w in the stacking right before `before` (the end for the top).
void Restack(OwnWindow& w, std::list<OwnWindow*>::iterator before)
{
    OwnHost& h = *w.host->host;
    // Already right below `before` (or on top): nothing moves.
    if (before == w.place || std::next(w.place) == before)
        return;
    h.stack.splice(before, h.stack, w.place);
    const bool bottom = w.place == h.stack.begin();
    const bool top = std::next(w.place) == h.stack.end();
    if (bottom && top) {
        w.rank = 0;
    } else if (top) {
        w.rank = (*std::prev(w.place))->rank + RankStep;
    } else if (bottom) {
        w.rank = (*std::next(w.place))->rank - RankStep;
    } else {
        const std::int64_t below = (*std::prev(w.place))->rank, above = (*std::next(w.place))->rank;
        if (above - below < 2)
            Renumber(h);
        else
            w.rank = below + (above - below) / 2;
    }
    RaiseChain = false;
    if (w.pile && w.pile->windows.size() > 1)
        w.pile->ordered = false;
    // Only where the window meets those it passed can the screen change.
    Dirty(w.host, w.footprint);
}

} // namespace

namespace platform::detail {

std::size_t OwnPileKeyHash::operator()(const OwnPileKey& k) const
{
    std::size_t h = k.hash ^ static_cast<std::size_t>(k.masked);
    for (int v : { k.geometry.x(), k.geometry.y(), k.geometry.width(), k.geometry.height() })
        h = h * 1'000'003u ^ static_cast<std::size_t>(static_cast<unsigned>(v));
    return h;
}

namespace {

    // A window that holds the mouse and is hidden or goes loses it, as a widget
    // does: Qt's hold ends, so that moves with a button held and releases go
    // nowhere and the pointer's next window is found afresh.
    void LoseGrab(OwnWindow& w)
    {
        OwnHost& h = *w.host->host;
        if (h.grab != &w)
            return;
        h.grab = nullptr;
        QtMouseHold(w.host->widget, true);
    }

} // namespace

void AttachOwn(TControl* control, TWinControl* parent, int left, int top, int width, int height, bool visible, int cursor)
{
    TControlImpl* impl = TControlImpl::Of(control);
    TControlImpl* host = TControlImpl::Of(parent);
    OwnHost& h = HostOf(host);
    auto w = std::make_unique<OwnWindow>();
    w->impl = impl;
    w->host = host;
    w->placed = QRect(left, top, width, height);
    w->geometry = ShownPlace(*w);
    w->visible = visible;
    w->cursor = cursor;
    w->rank = h.stack.empty() ? 0 : h.stack.back()->rank + RankStep;
    w->place = h.stack.insert(h.stack.end(), w.get());
    w->footprint = Footprint(*w);
    impl->own = std::move(w);
    Index(*impl->own);
    Dirty(host, impl->own->footprint);
}

void ForgetHost(TControlImpl* host) { DirtyHosts.erase(std::remove(DirtyHosts.begin(), DirtyHosts.end(), host), DirtyHosts.end()); }

void DetachOwn(TControlImpl* impl)
{
    if (!impl->own)
        return;
    PendingOwnRaises.erase(std::remove(PendingOwnRaises.begin(), PendingOwnRaises.end(), impl), PendingOwnRaises.end());
    RaiseChain = false;
    OwnWindow& w = *impl->own;
    OwnHost& h = *w.host->host;
    Unindex(w);
    Dirty(w.host, w.footprint);
    h.stack.erase(w.place);
    LoseGrab(w);
    impl->own.reset();
}

void OwnSetGeometry(TControlImpl* impl, const QRect& geometry)
{
    Change(impl, [&](OwnWindow& w) {
        w.placed = geometry;
        w.geometry = ShownPlace(w);
    });
}

void OwnFollowView(TControlImpl* host)
{
    if (!host->host)
        return;
    for (OwnWindow* w : host->host->stack) {
        // A hidden window stands in no pile and shows nothing: only its
        // place changes.
        if (!w->visible && !w->pile) {
            w->geometry = ShownPlace(*w);
            continue;
        }
        Change(w->impl, [](OwnWindow& own) { own.geometry = ShownPlace(own); });
    }
}

void OwnSetVisible(TControlImpl* impl, bool visible)
{
    // Shown again or hidden again, the window changes nothing.
    if (platform::Optimised(platform::QuietOwnWindows) && impl->own->visible == visible) {
        if (!visible)
            LoseGrab(*impl->own);
        return;
    }
    Change(impl, [&](OwnWindow& w) { w.visible = visible; });
    if (!visible)
        LoseGrab(*impl->own);
}

void OwnSetMask(TControlImpl* impl, const QRegion* mask)
{
    OwnWindow& w = *impl->own;
    const QRect before = w.footprint;
    Change(impl, [&](OwnWindow& own) {
        own.masked = mask != nullptr;
        own.mask = mask ? *mask : QRegion();
        own.maskHash = mask ? Hash(*mask) : 0;
    });
    // The same box with another shape inside it.
    Dirty(w.host, before);
}

void OwnSetCursor(TControlImpl* impl, int cursor) { impl->own->cursor = cursor; }

void OwnInvalidate(TControlImpl* impl, const QRect& area)
{
    const OwnWindow& w = *impl->own;
    const QRect all = w.footprint;
    Dirty(w.host, area.isNull() ? all : area.translated(w.geometry.topLeft()) & all);
}

bool OwnShown(const TControlImpl* impl)
{
    const OwnWindow& w = *impl->own;
    const QWidget* widget = w.host->widget;
    return w.visible && widget && widget->isVisible();
}

bool OwnOrigin(const TControlImpl* impl, QPoint& origin)
{
    const OwnWindow& w = *impl->own;
    const QWidget* widget = w.host->widget;
    if (!widget)
        return false;
    origin = widget->mapToGlobal(w.placed.topLeft());
    return true;
}

void OwnRaise(TControlImpl* impl)
{
    OwnWindow& w = *impl->own;
    Restack(w, w.host->host->stack.end());
}

void DeferOwnRaise(TControlImpl* impl)
{
    if (PendingOwnRaises.empty()) {
        RaiseChain = true;
        ChainEnd = nullptr;
    }
    if (RaiseChain && ChainEnd) {
        const OwnWindow* below = ChainEnd->own.get();
        const OwnWindow* w = impl->own.get();
        RaiseChain = below && w && below->host == w->host && std::next(below->place) == w->place;
    }
    ChainEnd = impl;
    PendingOwnRaises.push_back(impl);
    PostSettle();
}

bool OwnRaisesPending() { return !PendingOwnRaises.empty(); }

bool DropOwnRaisesInPlace()
{
    if (PendingOwnRaises.empty() || !platform::Optimised(platform::RaisesInPlace) || !RaiseChain)
        return false;
    const OwnWindow* last = ChainEnd->own.get();
    if (!last || std::next(last->place) != last->host->host->stack.end())
        return false;
    PendingOwnRaises.clear();
    return true;
}

bool OwnDirtPending() { return !DirtyHosts.empty(); }

void SettleOwnDirt()
{
    std::vector<TControlImpl*> hosts;
    hosts.swap(DirtyHosts);
    for (TControlImpl* host : hosts) {
        OwnHost& h = *host->host;
        std::vector<QRect> rects;
        rects.swap(h.dirty);
        const QRect bounds = h.dirtyBounds;
        h.dirtyBounds = QRect();
        QWidget* widget = host->widget;
        if (!widget)
            continue;
        // A few rectangles are handed over as they are; many, as the box
        // around them, which costs less to paint than to take apart.
        if (rects.size() <= 16) {
            QRegion region;
            for (const QRect& r : rects)
                region += r;
            widget->update(region);
        } else {
            widget->update(bounds);
        }
    }
}

void SettleOwnRaises()
{
    if (PendingOwnRaises.empty())
        return;
    std::vector<TControlImpl*> raises;
    raises.swap(PendingOwnRaises);
    // Only each window's last raise counts: an earlier one is undone by it.
    std::unordered_map<TControlImpl*, std::size_t> last;
    for (std::size_t i = 0; i < raises.size(); ++i)
        last[raises[i]] = i;
    std::unordered_map<TControlImpl*, std::vector<OwnWindow*>> byHost;
    std::vector<TControlImpl*> hosts;
    for (std::size_t i = 0; i < raises.size(); ++i) {
        OwnWindow* w = raises[i]->own.get();
        if (last[raises[i]] != i || !w)
            continue;
        auto& list = byHost[w->host];
        if (list.empty())
            hosts.push_back(w->host);
        list.push_back(w);
    }
    for (TControlImpl* host : hosts) {
        const std::vector<OwnWindow*>& order = byHost[host];
        const std::list<OwnWindow*>& stack = host->host->stack;
        // Raises that end with the windows on top in the order they stand
        // already change nothing.
        bool inPlace = order.size() <= stack.size();
        auto at = stack.end();
        for (std::size_t k = order.size(); inPlace && k > 0; --k)
            inPlace = *--at == order[k - 1];
        if (inPlace)
            continue;
        for (OwnWindow* w : order)
            Restack(*w, host->host->stack.end());
    }
}

void OwnLower(TControlImpl* impl)
{
    OwnWindow& w = *impl->own;
    Restack(w, w.host->host->stack.begin());
}

void OwnStackUnder(TControlImpl* impl, TControlImpl* sibling) { Restack(*impl->own, sibling->own->place); }

TControlImpl* OwnNeighbour(TControlImpl* impl, bool above)
{
    const OwnWindow& w = *impl->own;
    const std::list<OwnWindow*>& stack = w.host->host->stack;
    if (above) {
        auto next = std::next(w.place);
        return next == stack.end() ? nullptr : (*next)->impl;
    }
    return w.place == stack.begin() ? nullptr : (*std::prev(w.place))->impl;
}

TControlImpl* OwnLowestStayOnTop(TControlImpl* impl)
{
    for (OwnWindow* w : impl->own->host->host->stack) {
        auto* form = dynamic_cast<TForm*>(w->impl->control);
        if (w->impl != impl && form && form->FormStyle == fsStayOnTop)
            return w->impl;
    }
    return nullptr;
}

std::vector<HWND> OwnChildren(TControlImpl* host)
{
    std::vector<HWND> out;
    if (!host->host)
        return out;
    out.reserve(host->host->stack.size());
    for (OwnWindow* w : host->host->stack)
        out.push_back(w->impl->handle);
    return out;
}

void CompositeChildren(TControlImpl* host, QPainter& painter, const QRegion& region)
{
    if (!host->host || host->host->stack.empty())
        return;
    SettleStackingNow();
    const QRect dirty = region.boundingRect();
    // The windows met by the rectangles of the region, or by their box.
    const bool byRegion = platform::Optimised(platform::PaintByRegion);
    const QRect* areas = byRegion ? region.begin() : &dirty;
    const std::size_t count = byRegion ? static_cast<std::size_t>(region.end() - region.begin()) : 1;
    const bool skipCovered = platform::Optimised(platform::SkipCoveredWindows);
    const bool byPile = skipCovered && platform::Optimised(platform::PiledWindows);
    std::vector<OwnWindow*> found;
    Gather(*host->host, areas, count, [&](OwnPile* pile) {
        if (!byPile) {
            found.insert(found.end(), pile->windows.begin(), pile->windows.end());
            return;
        }
        // Below the highest window of the pile that paints all of its
        // shape nothing can be seen.
        Order(*pile);
        for (std::size_t i = pile->windows.size(); i-- > 0;) {
            found.push_back(pile->windows[i]);
            if (Paints(*pile->windows[i]))
                break;
        }
    });
    if (found.empty())
        return;
    std::sort(found.begin(), found.end(), [](const OwnWindow* a, const OwnWindow* b) { return a->rank < b->rank; });
    // Windows in piles, each of the same shape at the same place as one
    // above it that paints every pixel of that shape, cannot be seen and
    // are left out, as widgets would be.
    if (skipCovered && !byPile && found.size() > 1) {
        std::unordered_map<OwnPileKey, const OwnWindow*, OwnPileKeyHash> tops;
        tops.reserve(found.size());
        for (std::size_t i = found.size(); i-- > 0;) {
            OwnWindow* w = found[i];
            const OwnPileKey key { w->geometry, w->masked, w->maskHash };
            auto at = tops.find(key);
            if (at != tops.end() && at->second->mask == w->mask)
                found[i] = nullptr;
            else if (Paints(*w))
                tops[key] = w;
        }
    }
    // Each window repainted gets its repaint message first, as a widget
    // does; one that the hook handled is left as it was, and one that the
    // hook took away is passed over.
    std::vector<HWND> handles;
    handles.reserve(found.size());
    for (const OwnWindow* w : found)
        handles.push_back(w ? w->impl->handle : nullptr);
    for (HWND handle : handles) {
        if (!handle || HookPaint(handle))
            continue;
        TControl* c = ControlFromHandle(handle);
        if (c && TControlImpl::Of(c)->own && Paints(*TControlImpl::Of(c)->own))
            PaintOne(*TControlImpl::Of(c)->own, painter, dirty);
    }
}

bool RouteMouseToOwn(TControl* hostControl, QWidget* widget, QMouseEvent* e)
{
    TControlImpl* host = TControlImpl::Of(hostControl);
    if (!host->host)
        return false;
    OwnHost& h = *host->host;
    const QEvent::Type type = e->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const QPoint pos = e->position().toPoint();
    // The window system's rules, as Qt keeps them for widgets: the first
    // button down gives the mouse to the window under the pointer until the
    // last one is up, and meanwhile everything goes to that window. Qt holds
    // the mouse for the host's widget; which of its windows has it is kept
    // here, for as long as Qt's hold lasts.
    const bool initialPress = press && e->buttons() == e->button();
    const bool held = QtMouseHold(widget);
    OwnWindow* target = nullptr;
    if (initialPress) {
        target = TopAt(h, pos);
        h.grab = target;
    } else if (type == QEvent::MouseButtonRelease || held) {
        target = h.grab;
    } else {
        h.grab = nullptr;
        target = TopAt(h, pos);
    }
    if (type == QEvent::MouseButtonRelease && e->buttons() == Qt::NoButton)
        h.grab = nullptr;
    // The pointer takes the shape of the window it rests on.
    if (!h.grab && e->buttons() == Qt::NoButton) {
        const bool fromWindow = target && target->cursor != crDefault;
        const int shape = fromWindow ? target->cursor : hostControl->Cursor;
        if (fromWindow != h.cursorFromWindow || (fromWindow && shape != h.shownCursor)) {
            if (shape == crDefault)
                widget->unsetCursor();
            else
                widget->setCursor(ToCursorShape(shape));
            h.cursorFromWindow = fromWindow;
            h.shownCursor = shape;
        }
    }
    if (!target || !target->impl->handle)
        return false;
    HookMouse(target->impl->control, widget, e, target->geometry.topLeft());
    return true;
}

} // namespace platform::detail

namespace platform {

namespace {
    // The program can be started with the reference windows, to compare.
    WindowBackEnd BackEnd = [] {
        const char* chosen = std::getenv("CURVE_EDITOR_WINDOWS");
        return chosen && std::string(chosen) == "widgets" ? WindowBackEnd::QtWidgets : WindowBackEnd::Composited;
    }();
} // namespace

void SetWindowBackEnd(WindowBackEnd which) { BackEnd = which; }
WindowBackEnd CurrentWindowBackEnd() { return BackEnd; }

} // namespace platform
