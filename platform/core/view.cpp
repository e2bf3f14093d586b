/*
 * Converts between drawing pixels and screen pixels with a scale and a scroll, the scroll being
 * counted in screen pixels after scaling. The map is a value: zooming, scrolling and fitting
 * return a new one through the constructor, which keeps the scale in range. Results are worked out
 * in double and limited before they become integers, so extreme coordinates stop at a limit and do
 * not wrap.
 */
#include "vcl_view.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int Clamped(double v) { return static_cast<int>(std::clamp(v, -2e9, 2e9)); }

// The limit stays well inside long long, so the cast is defined and subtracting an int scroll
// afterwards cannot overflow.
long long Floor(double v) { return static_cast<long long>(std::floor(std::clamp(v, -4e18, 4e18))); }

int Saturated(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The levels as powers of the cube root of 2: MinScale is level -15.
constexpr int StepsPerDoubling = 3;
// Level -15 is 2^(-15/3) = 1/32 and level 15 is 32.
constexpr int LowestLevel = -15;
constexpr int HighestLevel = 15;

double LevelScale(int level) { return std::exp2(static_cast<double>(level) / StepsPerDoubling); }

} // namespace

TViewMap::TViewMap(double Scale, int ScrollX, int ScrollY)
    : FScale(std::isfinite(Scale) ? std::clamp(Scale, MinScale, MaxScale) : 1)
    , FScrollX(ScrollX)
    , FScrollY(ScrollY)
{
}

// Half a pixel is added to map the pixel's centre: at scale 4, X = 10 gives 10.5 * 4 = 42, the
// middle of its block 40 to 43.
long long TViewMap::ScreenX(double X) const { return Floor((X + 0.5) * FScale) - FScrollX; }
long long TViewMap::ScreenY(double Y) const { return Floor((Y + 0.5) * FScale) - FScrollY; }

TPoint TViewMap::ToScreen(TPoint Drawing) const { return TPoint(Saturated(ScreenX(Drawing.x)), Saturated(ScreenY(Drawing.y))); }

TPoint TViewMap::ToDrawing(TPoint Screen) const
{
    return TPoint(Saturated(Floor((static_cast<double>(Screen.x) + FScrollX + 0.5) / FScale)),
        Saturated(Floor((static_cast<double>(Screen.y) + FScrollY + 0.5) / FScale)));
}

TViewMap TViewMap::ZoomedAbout(double NewScale, TPoint At) const
{
    // Built first so that the scroll is worked out with the limited scale, not the one asked for.
    const TViewMap zoomed(NewScale, 0, 0);
    // The drawing's point under the centre of the pixel At, kept there.
    const double x = (At.x + 0.5 + FScrollX) / FScale;
    const double y = (At.y + 0.5 + FScrollY) / FScale;
    return TViewMap(
        zoomed.FScale, Clamped(std::round(x * zoomed.FScale - (At.x + 0.5))), Clamped(std::round(y * zoomed.FScale - (At.y + 0.5))));
}

TViewMap TViewMap::Scrolled(int Dx, int Dy) const
{
    // Added as doubles, since the sum of two ints could overflow.
    return TViewMap(FScale, Clamped(static_cast<double>(FScrollX) + Dx), Clamped(static_cast<double>(FScrollY) + Dy));
}

TViewMap TViewMap::Fitting(const TRect& Drawing, int Width, int Height, int Margin)
{
    const double w = static_cast<double>(Drawing.Right) - Drawing.Left;
    const double h = static_cast<double>(Drawing.Bottom) - Drawing.Top;
    if (w <= 0 || h <= 0 || Width <= 0 || Height <= 0)
        return TViewMap();
    const double room = std::max(1, Width - 2 * Margin), roomY = std::max(1, Height - 2 * Margin);
    // The tighter direction decides. A 64 by 64 drawing in 400 by 300 with margin 10 allows 380 /
    // 64 and 280 / 64, so the scale is 4.375 and the scroll -60, -10.
    const TViewMap fit(std::min(room / w, roomY / h), 0, 0);
    const double s = fit.FScale;
    const double cx = (static_cast<double>(Drawing.Left) + Drawing.Right) / 2, cy = (static_cast<double>(Drawing.Top) + Drawing.Bottom) / 2;
    return TViewMap(s, Clamped(std::round(cx * s - Width / 2.0)), Clamped(std::round(cy * s - Height / 2.0)));
}

double TViewMap::StepScale(double Scale, int Steps)
{
    const double exact = std::log2(std::clamp(Scale, MinScale, MaxScale)) * StepsPerDoubling;
    // A scale within a hair of a level counts as on it.
    const double near = std::round(exact);
    // Between levels the first step only reaches the next one: 0.3 is level -5.21, so one step up
    // gives -5 and one down -6, which is 0.25.
    const bool onLevel = std::abs(exact - near) < 1e-6;
    int level;
    if (Steps > 0)
        level = (onLevel ? static_cast<int>(near) : static_cast<int>(std::floor(exact))) + Steps;
    else if (Steps < 0)
        level = (onLevel ? static_cast<int>(near) : static_cast<int>(std::ceil(exact))) + Steps;
    else
        return Scale;
    return LevelScale(std::clamp(level, LowestLevel, HighestLevel));
}
