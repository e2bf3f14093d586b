/*
 * Keeps the view of each window that is away from home and places child windows and line points
 * through such a view. Setting a home view erases the entry, so an empty map means that drawing
 * can skip views altogether. Coordinates are held within a thousand million either way, so that
 * they still fit an int.
 */
#include "gdi/view.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace platform::detail {

namespace {

    std::unordered_map<HWND, TViewMap> Views;
    std::unordered_map<HWND, ViewAnchor> Anchors;

    // Callers add in long long first, so the sum cannot overflow before it is held.
    int HeldInt(long long v) { return static_cast<int>(std::clamp<long long>(v, -1'000'000'000LL, 1'000'000'000LL)); }

    // Far-out points are held where a line still reaches the same pixels of any
    // surface.
    double Held(long long v) { return static_cast<double>(std::clamp<long long>(v, -1'000'000'000LL, 1'000'000'000LL)); }

} // namespace

const TViewMap* WindowView(HWND wnd)
{
    if (Views.empty())
        return nullptr;
    auto at = Views.find(wnd);
    return at == Views.end() ? nullptr : &at->second;
}

bool AnyWindowView() { return !Views.empty(); }

void SetWindowView(HWND wnd, const TViewMap& view)
{
    if (view.IsHome())
        Views.erase(wnd);
    else
        Views[wnd] = view;
}

void SetViewAnchor(HWND parent, ViewAnchor anchor)
{
    if (anchor)
        Anchors[parent] = std::move(anchor);
    else
        Anchors.erase(parent);
}

QRect PlacedThroughView(const TViewMap& view, HWND parent, TControl* child, const QRect& placed)
{
    auto named = Anchors.find(parent);
    // The anchor is measured from the child's top left corner; without a child or a registered
    // callback it is the centre.
    const TPoint anchor = named != Anchors.end() && child ? named->second(child) : TPoint(placed.width() / 2, placed.height() / 2);
    // Only the anchor goes through the view, and the size stays. A 20 by 10 child at (100, 50) has
    // its anchor at (110, 55); if the view shows that at (220, 110), the child lands at (210,
    // 105).
    const TPoint at = view.ToScreen(
        TPoint(HeldInt(static_cast<long long>(placed.x()) + anchor.x), HeldInt(static_cast<long long>(placed.y()) + anchor.y)));
    return QRect(HeldInt(static_cast<long long>(at.x) - anchor.x), HeldInt(static_cast<long long>(at.y) - anchor.y), placed.width(),
        placed.height());
}

int BitmapPenWidth(int width)
{
    // The program's panel is the one window with a view.
    if (width <= 1 || Views.size() != 1)
        return width;
    // A width of 8 becomes 4 at scale 2 and 32 at scale 0.25; at scale 0.1 the 80 is cut to 32. A
    // pen already wider than 32 may keep its width but not grow.
    const double scale = Views.begin()->second.Scale();
    return std::clamp(static_cast<int>(std::lround(width / scale)), 1, std::max(width, MostViewedPen));
}

std::vector<QPointF> ThroughView(const TViewMap& view, const std::vector<QPointF>& points)
{
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        out.emplace_back(Held(view.ScreenX(p.x())), Held(view.ScreenY(p.y())));
    return out;
}

} // namespace platform::detail
