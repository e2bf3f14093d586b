// Windows that lie exactly under another: not painted at all.
//
// Point windows that were never moved stand in piles, one window of each
// curve on top of the other, each of the same shape at the same place. Qt
// paints every window of a pile whenever any part of it is dirty, although
// only the top one can be seen. A window is left out of painting (Qt's
// updates-disabled state) while a sibling of the same geometry and shape
// stands above it and paints every pixel of that shape: the pixels on the
// screen are the top window's either way.
//
// Marking windows covered can wait until the step is over; taking the mark
// off cannot. Every change that could leave a covered window in view (it or
// the window above it moves, changes size, shape, look or place in the
// stacking, is hidden, gets children or another parent) takes the mark off
// at once, before anything can paint, and asks the window to be painted.

#include "window/covering.h"

#include "testing.h"
#include "window/presentation.h"
#include "window/retained.h"
#include "window/surface.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace platform::detail;

namespace {

// What two windows must share for one to hide the other.
struct PileKey {
    const QWidget* parent = nullptr;
    QRect geometry;
    QRect shapeBox;
    int shapeRects = 0;
    std::size_t shapeHash = 0;
    bool operator==(const PileKey&) const = default;
};

struct PileKeyHash {
    std::size_t operator()(const PileKey& k) const
    {
        std::size_t h = std::hash<const void*>()(k.parent);
        const int parts[] = { k.geometry.x(), k.geometry.y(), k.geometry.width(), k.geometry.height(), k.shapeRects };
        for (int v : parts)
            h = h * 1'000'003u ^ static_cast<std::size_t>(static_cast<unsigned>(v));
        return h ^ k.shapeHash;
    }
};

struct Pile {
    // In no particular order; the stacking decides which is on top.
    std::vector<QWidget*> members;
    // The shape every member has.
    QRegion shape;
    // The member found on top at the last settling, or null.
    QWidget* top = nullptr;
    // Members that joined since then.
    std::vector<QWidget*> joined;
    bool recheck = false;
    // The top as found by this settling.
    QWidget* found = nullptr;
};

std::unordered_map<PileKey, Pile, PileKeyHash> Piles;
// Each member's pile and its place in the pile's members.
struct Place {
    PileKey key;
    std::size_t index = 0;
};
std::unordered_map<const QObject*, Place> KeyOf;
// Windows whose place, shape or look changed since the last settling.
std::unordered_set<QWidget*> Touched;
std::vector<PileKey> Rechecks;

bool On() { return platform::Optimised(platform::SkipCoveredWindows); }

bool Covered(const QWidget* w) { return w->testAttribute(Qt::WA_UpdatesDisabled); }

void Cover(QWidget* w)
{
    if (!Covered(w))
        w->setAttribute(Qt::WA_UpdatesDisabled, true);
}

void Uncover(QWidget* w, bool going = false)
{
    if (!Covered(w))
        return;
    if (going) {
        w->setAttribute(Qt::WA_UpdatesDisabled, false);
        return;
    }
    // Qt's own switch also frees a child that took the mark from the window
    // on joining it, and asks for the repaint that what Qt invalidated while
    // the mark was on did not get.
    w->setUpdatesEnabled(true);
}

std::size_t ShapeHash(const QRegion& shape)
{
    std::size_t h = 0;
    for (const QRect& r : shape)
        h = (h * 31u)
            ^ std::hash<long long>()(
                (static_cast<long long>(r.x()) << 40) ^ (static_cast<long long>(r.y()) << 20) ^ (r.width() << 10) ^ r.height());
    return h;
}

// Only a form that holds no windows of its own may be left out: leaving it
// out leaves out everything inside it.
bool Pileable(QWidget* w)
{
    if (w->isHidden() || w->isWindow() || !w->parentWidget() || !dynamic_cast<TForm*>(WindowControl(w)))
        return false;
    for (QObject* o : w->children())
        if (o->isWidgetType())
            return false;
    return true;
}

void Recheck(const PileKey& key, Pile& pile)
{
    if (!pile.recheck) {
        pile.recheck = true;
        Rechecks.push_back(key);
    }
}

// Takes w off its pile, in view again at once. When w was the pile's top,
// the others are in view again as well until the next settling finds the
// new top.
void Leave(QWidget* w, bool going = false)
{
    auto at = KeyOf.find(w);
    if (at == KeyOf.end())
        return;
    const PileKey key = at->second.key;
    const std::size_t index = at->second.index;
    KeyOf.erase(at);
    Uncover(w, going);
    auto p = Piles.find(key);
    if (p == Piles.end())
        return;
    Pile& pile = p->second;
    // Members are in no order: the last one takes w's place.
    QWidget* last = pile.members.back();
    pile.members[index] = last;
    pile.members.pop_back();
    if (last != w)
        KeyOf[last].index = index;
    if (auto j = std::find(pile.joined.begin(), pile.joined.end(), w); j != pile.joined.end())
        pile.joined.erase(j);
    if (pile.top == w) {
        pile.top = nullptr;
        for (QWidget* m : pile.members)
            Uncover(m);
        Recheck(key, pile);
    }
    if (pile.members.empty())
        Piles.erase(p);
}

void Join(QWidget* w)
{
    if (!Pileable(w))
        return;
    const QRegion shape = w->mask();
    PileKey key { w->parentWidget(), w->geometry(), shape.boundingRect(), shape.rectCount(), ShapeHash(shape) };
    Pile& pile = Piles[key];
    if (pile.members.empty())
        pile.shape = shape;
    else if (shape != pile.shape)
        return;
    KeyOf.emplace(w, Place { key, pile.members.size() });
    pile.members.push_back(w);
    pile.joined.push_back(w);
    Recheck(key, pile);
}

// Finds the top member of every pile to check. A pile of one is its own
// top; for the others, one walk down each parent's children from the top
// of the stacking meets each pile's top first, and ends once every pile
// has its top. Many piles cost one walk, not one each.
void FindTops(const std::vector<PileKey>& keys)
{
    std::unordered_map<const QWidget*, std::size_t> pending;
    for (const PileKey& key : keys) {
        auto p = Piles.find(key);
        if (p == Piles.end())
            continue;
        Pile& pile = p->second;
        pile.found = pile.members.size() == 1 ? pile.members.front() : nullptr;
        if (!pile.found)
            ++pending[key.parent];
    }
    for (auto& [parent, left] : pending) {
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.size() - 1; i >= 0 && left > 0; --i) {
            auto at = KeyOf.find(siblings[i]);
            if (at == KeyOf.end())
                continue;
            auto p = Piles.find(at->second.key);
            if (p == Piles.end() || !p->second.recheck || p->second.found)
                continue;
            p->second.found = static_cast<QWidget*>(siblings[i]);
            --left;
        }
    }
}

void SettlePile(const PileKey& key)
{
    auto p = Piles.find(key);
    if (p == Piles.end() || !p->second.recheck)
        return;
    Pile& pile = p->second;
    pile.recheck = false;
    QWidget* const was = pile.top;
    pile.top = pile.found;
    const bool hides = pile.top && pile.members.size() > 1 && CoversItsShape(pile.top);
    // With the same top as before, only the newcomers need a mark.
    const std::vector<QWidget*>& look = was && was == pile.top ? pile.joined : pile.members;
    for (QWidget* m : look) {
        if (hides && m != pile.top)
            Cover(m);
        else
            Uncover(m);
    }
    pile.joined.clear();
}

void Clear()
{
    for (auto& [key, pile] : Piles)
        for (QWidget* m : pile.members)
            Uncover(m);
    Piles.clear();
    KeyOf.clear();
    Rechecks.clear();
    Touched.clear();
}

} // namespace

namespace platform::detail {

void CoveringChanged(QWidget* w)
{
    if (!On() || !IsSurfaceWindow(w))
        return;
    Leave(w);
    Touched.insert(w);
    PostSettle();
}

void ForgetCovering(QWidget* w)
{
    Touched.erase(w);
    Leave(w, true);
}

bool LeftOutOfPainting(const QWidget* w) { return Covered(w); }

bool CoveringPending() { return !Touched.empty() || !Rechecks.empty(); }

void SettleCovering()
{
    if (!On()) {
        if (!Piles.empty() || !Touched.empty())
            Clear();
        return;
    }
    for (QWidget* w : Touched)
        Join(w);
    Touched.clear();
    std::vector<PileKey> keys;
    keys.swap(Rechecks);
    // A pile that emptied and formed again within the step is named twice.
    std::unordered_set<PileKey, PileKeyHash> seen;
    keys.erase(std::remove_if(keys.begin(), keys.end(), [&seen](const PileKey& k) { return !seen.insert(k).second; }), keys.end());
    FindTops(keys);
    for (const PileKey& key : keys)
        SettlePile(key);
}

void CoveringSwitched()
{
    Clear();
    if (!On() || !qApp)
        return;
    for (QWidget* w : QApplication::allWidgets())
        if (IsSurfaceWindow(w))
            Touched.insert(w);
    if (!Touched.empty())
        PostSettle();
}

} // namespace platform::detail
