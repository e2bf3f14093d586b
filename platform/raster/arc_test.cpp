// The arc's pixels are placed by how far they have turned from the start
// ray, found with a division, instead of by an angle each. The list must be
// the one the angles gave, pixel for pixel and in the same order: a one-pixel pen's dash phase is a pixel's place in it, and
// wide pens join neighbours in it into paths.

#include "platform/raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace platform::detail;

namespace {

using i64 = std::int64_t;

// The arc as it was worked out with an angle for every pixel and a sort by
// those angles, kept as the reference; only the rule for rays that meet the
// ellipse in one pixel was added to it since.
namespace reference {

    using LD = long double;
    constexpr LD TwoPi = 6.283185307179586476925286766559L;

    struct ArcShape {
        LD cx, cy, rx, ry;
        LD start, sweep;
        ArcShape(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
        {
            const LD l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
            rx = std::max<LD>((r - l - 1) / 2, 0);
            ry = std::max<LD>((b - t - 1) / 2, 0);
            cx = l + (r - l - 1) / 2;
            cy = t + (b - t - 1) / 2;
            start = std::atan2(-(y3 - cy), x3 - cx);
            const LD end = std::atan2(-(y4 - cy), x4 - cx);
            sweep = end - start;
            while (sweep <= 0)
                sweep += TwoPi;
            while (sweep > TwoPi)
                sweep -= TwoPi;
            // Rays that meet the ellipse in one pixel draw all of it.
            const LD sx = x3 - cx, sy = -(y3 - cy), ex = x4 - cx, ey = -(y4 - cy);
            if (rx > 0 && ry > 0 && (sx != 0 || sy != 0) && (ex != 0 || ey != 0)) {
                auto meets = [&](LD dx, LD dy) {
                    const LD k = 1 / std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
                    return std::pair { std::floor(cx + k * dx + 0.5L), std::floor(cy - k * dy + 0.5L) };
                };
                if (meets(sx, sy) == meets(ex, ey))
                    sweep = TwoPi;
            }
        }
        LD Along(LD x, LD y) const
        {
            LD a = std::atan2(-(y - cy), x - cx) - start;
            while (a < 0)
                a += TwoPi;
            while (a >= TwoPi)
                a -= TwoPi;
            return a > TwoPi - 1e-12L ? 0 : a;
        }
        bool Covers(LD along) const { return along <= sweep + 1e-12L; }
    };

    struct ArcPixel {
        i64 x, y;
        LD along;
    };

    i64 Nearest(LD v) { return static_cast<i64>(std::floor(v + 0.5L)); }
    i64 CeilOf(LD v) { return static_cast<i64>(std::ceil(v)); }
    i64 FloorOf(LD v) { return static_cast<i64>(std::floor(v)); }

    std::vector<ArcPixel> ArcPixels(const ArcShape& e, i64 left, i64 top, i64 right, i64 bottom)
    {
        std::vector<ArcPixel> out;
        const LD diag = std::sqrt(e.rx * e.rx + e.ry * e.ry);
        const LD xb = diag > 0 ? e.rx * e.rx / diag : 0;
        auto heightAt = [&](LD d) { return e.rx > 0 ? e.ry * std::sqrt(std::max<LD>(0, (e.rx - d) * (e.rx + d))) / e.rx : e.ry; };
        auto widthAt = [&](LD d) { return e.ry > 0 ? e.rx * std::sqrt(std::max<LD>(0, (e.ry - d) * (e.ry + d))) / e.ry : e.rx; };
        auto add = [&](i64 x, i64 y) {
            if (x < left || x > right || y < top || y > bottom)
                return;
            const LD along = e.Along(static_cast<LD>(x), static_cast<LD>(y));
            if (e.Covers(along))
                out.push_back({ x, y, along });
        };
        for (int sx : { -1, 1 })
            for (int sy : { -1, 1 }) {
                const i64 c0 = sx > 0 ? CeilOf(e.cx) : CeilOf(e.cx - xb);
                const i64 c1 = sx > 0 ? FloorOf(e.cx + xb) : FloorOf(e.cx);
                for (i64 x = std::max(c0, left); x <= std::min(c1, right); ++x)
                    add(x, Nearest(e.cy + sy * heightAt(std::fabs(x - e.cx))));
                i64 r0, r1;
                if (c0 <= c1) {
                    const i64 xe = sx > 0 ? c1 : c0;
                    const i64 ye = Nearest(e.cy + sy * heightAt(std::fabs(xe - e.cx)));
                    r0 = sy > 0 ? CeilOf(e.cy) : ye + 1;
                    r1 = sy > 0 ? ye - 1 : FloorOf(e.cy);
                } else {
                    r0 = sy > 0 ? CeilOf(e.cy) : CeilOf(e.cy - e.ry);
                    r1 = sy > 0 ? FloorOf(e.cy + e.ry) : FloorOf(e.cy);
                }
                for (i64 y = std::max(r0, top); y <= std::min(r1, bottom); ++y)
                    add(Nearest(e.cx + sx * widthAt(std::fabs(y - e.cy))), y);
            }
        std::sort(out.begin(), out.end(), [](const ArcPixel& a, const ArcPixel& b) {
            return a.along < b.along || (a.along == b.along && (a.x < b.x || (a.x == b.x && a.y < b.y)));
        });
        out.erase(
            std::unique(out.begin(), out.end(), [](const ArcPixel& a, const ArcPixel& b) { return a.x == b.x && a.y == b.y; }), out.end());
        return out;
    }

} // namespace reference

struct ArcCase {
    int x1, y1, x2, y2, x3, y3, x4, y4;
    i64 left, top, right, bottom;
};

std::string Describe(const ArcCase& c)
{
    std::ostringstream s;
    s << "Arc(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ", " << c.x3 << ", " << c.y3 << ", " << c.x4 << ", " << c.y4
      << ") in box " << c.left << "," << c.top << " to " << c.right << "," << c.bottom;
    return s.str();
}

using Pixels = std::vector<std::pair<i64, i64>>;

Pixels ReferencePixels(const ArcCase& c)
{
    Pixels out;
    for (const auto& p :
        reference::ArcPixels(reference::ArcShape(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.left, c.top, c.right, c.bottom))
        out.emplace_back(p.x, p.y);
    return out;
}

Pixels NewPixels(const ArcCase& c)
{
    Pixels out;
    for (const auto& p : ArcPixels(ArcShape(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.left, c.top, c.right, c.bottom))
        out.emplace_back(p.x, p.y);
    return out;
}

// Both lists in full, with the first place where they part.
::testing::AssertionResult SameAsReference(const ArcCase& c)
{
    const Pixels want = ReferencePixels(c), got = NewPixels(c);
    if (want == got)
        return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i])
        ++i;
    auto show = [](const Pixels& p) {
        std::ostringstream s;
        for (const auto& [x, y] : p)
            s << " " << x << "," << y;
        return s.str();
    };
    return ::testing::AssertionFailure() << Describe(c) << ": the lists part at place " << i << "\n  reference:" << show(want)
                                         << "\n  now:      " << show(got);
}

constexpr i64 IntLow = std::numeric_limits<int>::min(), IntHigh = std::numeric_limits<int>::max();
bool FitsInt(i64 v) { return v >= IntLow && v <= IntHigh; }

// Picks the rays of random arcs the way that tries the edges hardest: through
// pixels of the ellipse itself, through points just beside them, further out
// along the same ray, along the axes, at the centre, and at random.
class ArcTable {
public:
    explicit ArcTable(std::uint64_t seed)
        : rng(seed)
    {
    }

    i64 Uniform(i64 lo, i64 hi) { return std::uniform_int_distribution<i64>(lo, hi)(rng); }

    // Rays for the ellipse in the given rectangle and box: the pixels the
    // whole ellipse has in the box are the first choice for a ray.
    void PickRays(ArcCase& c, i64 spread)
    {
        const int l = std::min(c.x1, c.x2), r = std::max(c.x1, c.x2), t = std::min(c.y1, c.y2), b = std::max(c.y1, c.y2);
        // Twice the centre, which is whole.
        const i64 cx2 = 2 * i64(l) + std::max<i64>(i64(r) - l - 1, 0), cy2 = 2 * i64(t) + std::max<i64>(i64(b) - t - 1, 0);
        ArcCase whole = c;
        whole.x3 = whole.x4 = l - 1;
        whole.y3 = whole.y4 = t;
        const Pixels ring = ReferencePixels(whole);
        auto ray = [&](int& x, int& y) {
            const int kind = int(Uniform(0, 9));
            i64 px = (cx2 / 2) + Uniform(-spread, spread), py = (cy2 / 2) + Uniform(-spread, spread);
            if (!ring.empty() && kind <= 6) {
                const auto& p = ring[static_cast<std::size_t>(Uniform(0, i64(ring.size()) - 1))];
                px = p.first;
                py = p.second;
                if (kind == 1 || kind == 2) {
                    // Just beside a pixel of the ellipse.
                    px += Uniform(-2, 2);
                    py += Uniform(-2, 2);
                } else if (kind == 3) {
                    // Further out on the ray through the pixel.
                    px = 3 * px - cx2;
                    py = 3 * py - cy2;
                } else if (kind == 4) {
                    // Along the pixel's row, far enough off for the angle
                    // to change by only a hair on a long thin ellipse.
                    px += Uniform(-3000000, 3000000);
                }
            } else if (kind == 7) {
                // On an axis, or at the centre, when the centre is whole.
                px = cx2 % 2 == 0 ? cx2 / 2 : px;
                py = cy2 % 2 == 0 ? cy2 / 2 : py;
                if (Uniform(0, 2) == 0)
                    px += Uniform(-spread, spread);
                else if (Uniform(0, 1) == 0)
                    py += Uniform(-spread, spread);
            }
            if (!FitsInt(px) || !FitsInt(py)) {
                px = cx2 / 2;
                py = cy2 / 2 - 1;
            }
            x = int(px);
            y = int(py);
        };
        ray(c.x3, c.y3);
        if (Uniform(0, 7) == 0) {
            c.x4 = c.x3;
            c.y4 = c.y3;
        } else {
            ray(c.x4, c.y4);
        }
    }

    // An ellipse no larger than the target, drawn whole.
    ArcCase Small()
    {
        ArcCase c {};
        c.x1 = int(Uniform(-10, 60));
        c.y1 = int(Uniform(-10, 50));
        // Empty, one and two pixels wide or tall ellipses come often.
        c.x2 = c.x1 + int(Uniform(0, 5) == 0 ? Uniform(0, 2) : Uniform(0, 70));
        c.y2 = c.y1 + int(Uniform(0, 5) == 0 ? Uniform(0, 2) : Uniform(0, 60));
        if (Uniform(0, 1) == 0)
            std::swap(c.x1, c.x2);
        if (Uniform(0, 1) == 0)
            std::swap(c.y1, c.y2);
        c.left = std::min(c.x1, c.x2) - 3;
        c.top = std::min(c.y1, c.y2) - 3;
        c.right = std::max(c.x1, c.x2) + 3;
        c.bottom = std::max(c.y1, c.y2) + 3;
        PickRays(c, 100);
        return c;
    }

    // An ellipse of the given largest size, thin or round, seen through a
    // target-sized box somewhere on its edge.
    ArcCase Large(i64 size, bool thin)
    {
        ArcCase c {};
        i64 w = Uniform(thin ? size / 2 : 2, size), h = thin ? Uniform(0, 12) : Uniform(2, size);
        if (thin && Uniform(0, 1) == 0)
            std::swap(w, h);
        const i64 x = Uniform(std::max(IntLow, -size), std::min(IntHigh - w, size)),
                  y = Uniform(std::max(IntLow, -size), std::min(IntHigh - h, size));
        c.x1 = int(x);
        c.y1 = int(y);
        c.x2 = int(x + w);
        c.y2 = int(y + h);
        if (Uniform(0, 3) == 0)
            std::swap(c.x1, c.x2);
        if (Uniform(0, 3) == 0)
            std::swap(c.y1, c.y2);
        const long double u = std::uniform_real_distribution<long double>(0, 6.3L)(rng);
        const long double qx = x + (w - 1) / 2.0L + w / 2.0L * std::cos(u), qy = y + (h - 1) / 2.0L - h / 2.0L * std::sin(u);
        c.left = i64(std::floor(qx)) - Uniform(0, 64);
        c.top = i64(std::floor(qy)) - Uniform(0, 48);
        c.right = c.left + 63;
        c.bottom = c.top + 47;
        PickRays(c, size);
        return c;
    }

    // A long thin ellipse seen from a box on its flat part, with a ray set
    // a hair from one of the edges that Along and Covers draw at a pixel
    // of the box: the start ray just beside the pixel, the start ray
    // 1e-12 counter-clockwise of it, or the end ray 1e-12 clockwise. The
    // ray's point shares the pixel's row, where one step along the row
    // turns the ray by a few 1e-18, so the pixel lands anywhere within the
    // rounding of the angles around the edge.
    ArcCase Hair(int edge)
    {
        ArcCase c {};
        const i64 w = Uniform(3000000000, 4000000000), h = Uniform(4, 12);
        const i64 x = -w / 2 + Uniform(-100000000, 100000000), y = Uniform(-1000, 1000);
        c.x1 = int(x);
        c.y1 = int(y);
        c.x2 = int(x + w);
        c.y2 = int(y + h);
        const i64 cx2 = 2 * x + w - 1, cy2 = 2 * y + h - 1;
        const i64 side = Uniform(0, 1) ? 1 : -1;
        c.left = cx2 / 2 + side * Uniform(100000000, 1300000000);
        c.top = y - 20;
        c.right = c.left + 63;
        c.bottom = c.top + 47;
        c.x3 = c.x4 = int(cx2 / 2 - side * Uniform(1, 1000000000));
        c.y3 = c.y4 = int(y + Uniform(-10, h + 10));
        ArcCase whole = c;
        Pixels ring;
        for (const auto& p : ReferencePixels(whole))
            if (2 * p.second != cy2)
                ring.push_back(p);
        if (ring.empty())
            return c;
        const auto [px, py] = ring[static_cast<std::size_t>(Uniform(0, i64(ring.size()) - 1))];
        const long double dx = px - cx2 / 2.0L, dy = -(py - cy2 / 2.0L);
        // The step along the row that turns the ray by the given angle.
        auto step = [&](long double by) { return i64(std::floor(by * (dx * dx + dy * dy) / dy + 0.5L)); };
        if (edge == 0) {
            c.x3 = int(px + Uniform(-3, 3));
            c.y3 = int(py);
        } else if (edge == 1) {
            c.x3 = int(px + step(-1e-12L));
            c.y3 = int(py);
            if (Uniform(0, 3) == 0) {
                c.x4 = c.x3;
                c.y4 = c.y3;
            }
        } else {
            c.x4 = int(px + step(1e-12L));
            c.y4 = int(py);
        }
        return c;
    }

private:
    std::mt19937_64 rng;
};

} // namespace

TEST(ArcPixels, MatchTheAnglePerPixelListOnARandomTable)
{
    struct Kind {
        const char* name;
        int count;
        i64 size;
        bool thin;
    } kinds[] = {
        { "small", 40000, 0, false },
        { "a few hundred across", 6000, 400, false },
        { "a million across", 6000, 1000000, false },
        { "a billion across", 6000, 1000000000, false },
        { "as large as an int allows", 3000, IntHigh, false },
        { "thin, thousands long", 6000, 5000, true },
        { "thin, a billion long", 8000, 1000000000, true },
        { "thin, as long as an int allows", 4000, IntHigh, true },
    };
    ArcTable table(20240611);
    for (const Kind& k : kinds)
        for (int i = 0; i < k.count; ++i) {
            const ArcCase c = k.size == 0 ? table.Small() : table.Large(k.size, k.thin);
            ASSERT_TRUE(SameAsReference(c)) << k.name << ", case " << i;
        }
}

TEST(ArcPixels, MatchTheAnglePerPixelListAHairFromEachEdge)
{
    const char* edges[] = { "beside the start ray", "at the tolerance behind the start", "at the tolerance past the end" };
    ArcTable table(77101);
    for (int edge = 0; edge < 3; ++edge)
        for (int i = 0; i < 4000; ++i)
            ASSERT_TRUE(SameAsReference(table.Hair(edge))) << edges[edge] << ", case " << i;
}

TEST(ArcPixels, MatchTheAnglePerPixelListAtTheEdges)
{
    const ArcCase cases[] = {
        // Rays through the centre, both, either, and a centre off the pixels.
        { 10, 10, 51, 51, 30, 30, 30, 30, 0, 0, 63, 63 },
        { 10, 10, 51, 51, 30, 30, 60, 30, 0, 0, 63, 63 },
        { 10, 10, 51, 51, 0, 30, 30, 30, 0, 0, 63, 63 },
        { 10, 10, 50, 50, 29, 29, 29, 29, 0, 0, 63, 63 },
        // Rays along the axes, each way round.
        { 10, 10, 51, 41, 60, 25, 0, 25, 0, 0, 63, 63 },
        { 10, 10, 51, 41, 0, 25, 60, 25, 0, 0, 63, 63 },
        { 10, 10, 51, 41, 30, 0, 30, 60, 0, 0, 63, 63 },
        { 10, 10, 51, 41, 30, 60, 30, 0, 0, 0, 63, 63 },
        // Rays through pixels of the ellipse, at the ends of the axes and on
        // the diagonal, and the same ray from both.
        { 10, 10, 51, 51, 50, 30, 10, 30, 0, 0, 63, 63 },
        { 10, 10, 51, 51, 44, 16, 16, 44, 0, 0, 63, 63 },
        { 10, 10, 51, 51, 44, 16, 44, 16, 0, 0, 63, 63 },
        // Nothing but a point, a row and a column.
        { 5, 5, 6, 6, 0, 0, 9, 9, 0, 0, 63, 63 },
        { 5, 5, 40, 6, 0, 5, 9, 9, 0, 0, 63, 63 },
        { 5, 5, 40, 6, 30, 5, 5, 5, 0, 0, 63, 63 },
        { 5, 5, 6, 40, 5, 0, 5, 30, 0, 0, 63, 63 },
        { 5, 5, 6, 40, 5, 30, 5, 30, 0, 0, 63, 63 },
        { 5, 5, 7, 40, 6, 0, 6, 41, 0, 0, 63, 63 },
        // Ellipses billions across seen from a target on their edge, with
        // rays that differ from a pixel's direction by far less than the
        // tolerance at the start.
        { -2000000000, -1999999000, 2000000000, 30, 0, 2000000000, 0, 2000000000, 0, 0, 63, 47 },
        { 20, -2000000000, 1999999999, 2000000000, 0, 0, 0, 1, 0, 0, 63, 47 },
        { -2000000000, 10, 2000000000, 1000000000, -5, 0, 5, 0, 0, 0, 63, 47 },
        { -2000000000, 0, 2000000000, 3, 2000000000, 0, 1999000000, 0, 1999999940, -10, 2000000003, 37 },
        { -2000000000, 0, 2000000000, 3, 1999999000, 0, 1999999000, 0, 1999999940, -10, 2000000003, 37 },
        { -2000000000, 0, 2000000000, 4, 1000000000, 0, -1000000000, 4, 999999980, -10, 1000000043, 37 },
    };
    for (const ArcCase& c : cases)
        EXPECT_TRUE(SameAsReference(c));
}
