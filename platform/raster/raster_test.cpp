// Bounded drawing: lines and curves far off the target draw exactly the
// pixels of the plain walk inside it, at a cost set by the target.

#include "platform/raster/raster.h"
#include "platform/testing.h"
#include "platform/vcl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace platform::detail;

namespace {

constexpr int W = 64, H = 48;

// A bitmap to draw on, read back as a whole.
struct Sheet {
    TBitmap bitmap;
    explicit Sheet(TColor fill = clWhite)
    {
        bitmap.PixelFormat = pf24bit;
        bitmap.Width = W;
        bitmap.Height = H;
        bitmap.Canvas->Brush->Color = fill;
        bitmap.Canvas->FillRect(TRect(0, 0, W, H));
    }
    std::vector<TColor> Pixels()
    {
        std::vector<TColor> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                out.push_back(bitmap.Canvas->Pixels[x][y]);
        return out;
    }
};

struct Pen {
    const char* name;
    TPenStyle style;
    int width;
    TPenMode mode;
};

const Pen Pens[] = {
    { "1 px copy", psSolid, 1, pmCopy },
    { "1 px dash-dot xor", psDashDot, 1, pmXor },
    { "4 px copy", psSolid, 4, pmCopy },
    { "3 px mask", psSolid, 3, pmMask },
};

void Use(TCanvas* c, const Pen& p)
{
    c->Pen->Color = RGB(0, 200, 40);
    c->Pen->Style = p.style;
    c->Pen->Width = p.width;
    c->Pen->Mode = p.mode;
}

struct Reference {
    Reference() { ClipToTarget = false; }
    ~Reference() { ClipToTarget = true; }
};

// Runs the drawing once clipped and once as the reference, and compares.
// A bitmap puts off wide solid lines until its pixels are read, so each
// sheet is read while its own setting holds.
template <class Draw> void ExpectSameAsReference(const std::string& what, Draw draw)
{
    for (const Pen& pen : Pens) {
        Sheet clipped, reference;
        Use(clipped.bitmap.Canvas, pen);
        Use(reference.bitmap.Canvas, pen);
        draw(clipped.bitmap.Canvas);
        const auto a = clipped.Pixels();
        std::vector<TColor> b;
        {
            Reference off;
            draw(reference.bitmap.Canvas);
            b = reference.Pixels();
        }
        for (int i = 0; i < W * H; ++i)
            ASSERT_EQ(a[i], b[i]) << what << ", " << pen.name << ", pixel " << i % W << "," << i / W;
    }
}

} // namespace

TEST(BoundedDrawing, ClippedLinesMatchTheWholeWalk)
{
    // Lines inside, crossing and passing by the target, in every direction,
    // with ends up to a million pixels away, joined so that the dash phase
    // runs on from one to the next.
    const std::vector<std::vector<TPoint>> runs = {
        { { 3, 4 }, { 60, 40 }, { 10, 44 }, { 3, 4 } }, { { -1000000, 20 }, { 1000000, 21 } }, { { 20, -1000000 }, { 41, 1000000 } },
        { { -700000, -500000 }, { 700001, 500003 } }, { { 900000, 300017 }, { -900000, -299990 } },
        { { -5, 1000000 }, { 50, -1000000 }, { 1000000, 25 }, { -999999, 24 } }, { { -100, -3 }, { 200, -1 } }, // passes just above
        { { 66, -10 }, { 66, 100 } }, // passes just right, within a wide pen's reach
        { { -50, -1 }, { 120, -2 } }, // just above, where a wide pen's disc shows
        { { 65, -10 }, { 64, 100 } }, // just right, where a wide pen's disc shows
    };
    for (std::size_t r = 0; r < runs.size(); ++r)
        ExpectSameAsReference("run " + std::to_string(r), [&](TCanvas* c) {
            c->MoveTo(runs[r][0].x, runs[r][0].y);
            for (std::size_t i = 1; i < runs[r].size(); ++i)
                c->LineTo(runs[r][i].x, runs[r][i].y);
        });
}

TEST(BoundedDrawing, LinesBillionsOfPixelsLongCostWhatTheTargetHolds)
{
    // The whole walk of these would take seconds; the expected pixels come
    // from the walk's own rule, checked against the walk on short lines
    // first: along the major axis one pixel per step, the minor axis at the
    // nearest whole pixel, halves rounded back toward the start.
    auto minorAt = [](std::int64_t i, std::int64_t major, std::int64_t minor) {
        return static_cast<std::int64_t>((static_cast<__int128>(2) * i * minor + major - 1) / (2 * static_cast<__int128>(major)));
    };
    auto rulePixels = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, auto visit) {
        const std::int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        if (dx >= dy) {
            // Only the columns of the target, and the ends of the line.
            for (std::int64_t x = -8; x < W + 8; ++x) {
                const std::int64_t i = (x - x0) * sx;
                if (i >= 0 && i < dx)
                    visit(x, y0 + sy * minorAt(i, dx, dy), i);
            }
        } else {
            for (std::int64_t y = -8; y < H + 8; ++y) {
                const std::int64_t i = (y - y0) * sy;
                if (i >= 0 && i < dy)
                    visit(x0 + sx * minorAt(i, dy, dx), y, i);
            }
        }
    };
    for (int x1 = -9; x1 <= 9; ++x1)
        for (int y1 = -9; y1 <= 9; ++y1) {
            std::vector<std::int64_t> walk, rule;
            WalkWholeLine(0, 0, x1, y1, [&](std::int64_t x, std::int64_t y, std::int64_t) { walk.insert(walk.end(), { x, y }); });
            rulePixels(0, 0, x1, y1, [&](std::int64_t x, std::int64_t y, std::int64_t) { rule.insert(rule.end(), { x, y }); });
            // The rule lists columns in order, the walk goes its own way.
            std::vector<std::pair<std::int64_t, std::int64_t>> a, b;
            for (std::size_t i = 0; i < walk.size(); i += 2)
                a.emplace_back(walk[i], walk[i + 1]);
            for (std::size_t i = 0; i < rule.size(); i += 2)
                b.emplace_back(rule[i], rule[i + 1]);
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            ASSERT_EQ(a, b) << x1 << "," << y1;
        }

    const std::int64_t G = 2000000000;
    struct Case {
        std::int64_t x0, y0, x1, y1;
    } cases[] = {
        { -G, 23, G, 24 },
        { 31, G, 30, -G },
        { -G, -G + 7, G, G - 3 },
        { G, -1500000011, -G, 1500000007 },
        { -G, 30, 40, 10 },
    };
    const bool dashOn[24] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0 };
    for (const Case& c : cases)
        for (TPenStyle style : { psSolid, psDashDot }) {
            Sheet t;
            t.bitmap.Canvas->Pen->Color = clBlack;
            t.bitmap.Canvas->Pen->Style = style;
            Counters() = {};
            t.bitmap.Canvas->MoveTo(int(c.x0), int(c.y0));
            t.bitmap.Canvas->LineTo(int(c.x1), int(c.y1));
            EXPECT_LE(Counters().pixelsWalked, std::uint64_t(W + H)) << c.x0 << "," << c.y0;
            std::vector<bool> expected(W * H, false);
            rulePixels(c.x0, c.y0, c.x1, c.y1, [&](std::int64_t x, std::int64_t y, std::int64_t i) {
                if (x >= 0 && y >= 0 && x < W && y < H && (style == psSolid || dashOn[i % 24]))
                    expected[y * W + x] = true;
            });
            const auto got = t.Pixels();
            for (int i = 0; i < W * H; ++i)
                ASSERT_EQ(got[i] == clBlack, bool(expected[i]))
                    << c.x0 << "," << c.y0 << " style " << style << " pixel " << i % W << "," << i / W;
        }
}

TEST(BoundedDrawing, WideLinesFarOffStampOnlyTheDiscsThatReachTheTarget)
{
    Sheet t(clBlack);
    TCanvas* c = t.bitmap.Canvas;
    c->Pen->Color = clLime;
    c->Pen->Width = 4;
    Counters() = {};
    c->MoveTo(-2000000000, -2000000000);
    c->LineTo(2000000000, 2000000000);
    c->LineTo(2000000000, 20);
    c->LineTo(-2000000000, 20);
    // The diagonal through the origin and the row 20 both show, 4 wide.
    EXPECT_EQ(t.bitmap.Canvas->Pixels[30][30], clLime);
    EXPECT_EQ(t.bitmap.Canvas->Pixels[5][20], clLime);
    EXPECT_EQ(t.bitmap.Canvas->Pixels[5][21], clLime);
    EXPECT_EQ(t.bitmap.Canvas->Pixels[5][24], clBlack);
    EXPECT_EQ(t.bitmap.Canvas->Pixels[40][5], clBlack);
    // A bitmap walks wide solid lines only when its pixels are first read,
    // so the walk is counted after the reads.
    EXPECT_GT(Counters().pixelsWalked, 0u);
    EXPECT_LE(Counters().pixelsWalked, std::uint64_t(3 * (W + 8)));
}

TEST(BoundedDrawing, HugeBeziersFlattenToWhatTheTargetShows)
{
    struct Case {
        const char* name;
        TPoint start, p[3];
    } cases[] = {
        { "a bow through the target", { -2000000000, 2000000000 }, { { 30, -666666635 }, { 34, -666666635 }, { 2000000064, 2000000000 } } },
        { "a loop far off that ends inside", { 2000000000, -1500000000 },
            { { -2000000000, 2000000000 }, { -2000000000, -2000000000 }, { 20, 30 } } },
        { "wholly off the target", { -2000000000, -2000000000 }, { { -1000000000, -2000000000 }, { -2000000000, -5 }, { -1000, -1000 } } },
    };
    for (const Case& c : cases)
        for (int width : { 1, 4 }) {
            Sheet t(clBlack);
            t.bitmap.Canvas->Pen->Color = clLime;
            t.bitmap.Canvas->Pen->Width = width;
            t.bitmap.Canvas->MoveTo(c.start.x, c.start.y);
            Counters() = {};
            t.bitmap.Canvas->PolyBezierTo(c.p, 3);
            EXPECT_LE(Counters().flatPoints, 20000u) << c.name;
            // Every pixel drawn lies on the curve (within the pen), and the
            // curve's samples inside the target are all drawn. The samples
            // come from halving the curve down to a quarter pixel near the
            // target.
            using P = std::pair<long double, long double>;
            std::vector<P> near;
            auto sample = [&](auto&& self, P a, P b, P cc, P d, int depth) -> void {
                const long double l = std::min({ a.first, b.first, cc.first, d.first }),
                                  r = std::max({ a.first, b.first, cc.first, d.first });
                const long double tp = std::min({ a.second, b.second, cc.second, d.second }),
                                  bt = std::max({ a.second, b.second, cc.second, d.second });
                if (r < -10 || l > W + 10 || bt < -10 || tp > H + 10)
                    return;
                if ((r - l < 0.25L && bt - tp < 0.25L) || depth > 80) {
                    near.push_back(a);
                    return;
                }
                auto mid = [](P u, P v) { return P((u.first + v.first) / 2, (u.second + v.second) / 2); };
                const P ab = mid(a, b), bc = mid(b, cc), cd = mid(cc, d), abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
                self(self, a, ab, abc, m, depth + 1);
                self(self, m, bcd, cd, d, depth + 1);
            };
            auto pt = [](TPoint q) { return P(q.x, q.y); };
            sample(sample, pt(c.start), pt(c.p[0]), pt(c.p[1]), pt(c.p[2]), 0);
            const long double reach = width / 2.0L + 1.5L;
            int lime = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    if (t.bitmap.Canvas->Pixels[x][y] != clLime)
                        continue;
                    ++lime;
                    bool onCurve = false;
                    for (auto [qx, qy] : near)
                        onCurve = onCurve || std::hypot(qx - x, qy - y) <= reach;
                    ASSERT_TRUE(onCurve) << c.name << " width " << width << " pixel " << x << "," << y;
                }
            for (auto [qx, qy] : near)
                if (qx >= 1 && qy >= 1 && qx < W - 1 && qy < H - 1) {
                    bool drawn = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            drawn = drawn || t.bitmap.Canvas->Pixels[int(qx) + dx][int(qy) + dy] == clLime;
                    ASSERT_TRUE(drawn) << c.name << " width " << width << " at " << double(qx) << "," << double(qy);
                }
            EXPECT_EQ(lime > 0, !near.empty()) << c.name << " width " << width;
            // A bitmap walks a wide solid curve only when its pixels are
            // first read, so the walk is counted after the reads.
            EXPECT_LE(Counters().pixelsWalked, std::uint64_t(4 * (W + H))) << c.name << " width " << width;
        }
}

TEST(BoundedDrawing, HugeArcsLookOnlyAtTheTargetsColumnsAndRows)
{
    struct Case {
        const char* name;
        TRect r;
        TPoint start, end;
    } cases[] = {
        { "bottom of an ellipse billions wide", { -2000000000, -1999999000, 2000000000, 30 }, { 0, 2000000000 }, { 0, 2000000000 } },
        { "side of an ellipse billions tall", { 20, -2000000000, 1999999999, 2000000000 }, { 0, 0 }, { 0, 1 } },
        { "an arc whose ends are both off the target", { -2000000000, 10, 2000000000, 1000000000 }, { -5, 0 }, { 5, 0 } },
    };
    for (const Case& c : cases)
        for (int width : { 1, 4 }) {
            Sheet t(clBlack);
            t.bitmap.Canvas->Pen->Color = clLime;
            t.bitmap.Canvas->Pen->Width = width;
            Counters() = {};
            t.bitmap.Canvas->Arc(c.r.Left, c.r.Top, c.r.Right, c.r.Bottom, c.start.x, c.start.y, c.end.x, c.end.y);
            EXPECT_LE(Counters().pixelsWalked, std::uint64_t(4 * (W + H + 20))) << c.name;
            const long double rx = (static_cast<long double>(c.r.Right) - c.r.Left - 1) / 2,
                              ry = (static_cast<long double>(c.r.Bottom) - c.r.Top - 1) / 2;
            const long double cx = c.r.Left + rx, cy = c.r.Top + ry;
            int lime = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    if (t.bitmap.Canvas->Pixels[x][y] != clLime)
                        continue;
                    ++lime;
                    if (width != 1)
                        continue;
                    // Within half a pixel of the ellipse along its column or
                    // its row.
                    const long double u = (x - cx) / rx, v = (y - cy) / ry;
                    const long double yOff = ry * std::sqrt(std::max<long double>(0, 1 - u * u)),
                                      xOff = rx * std::sqrt(std::max<long double>(0, 1 - v * v));
                    const bool near
                        = std::fabs(std::fabs(y - cy) - yOff) <= 0.5L + 1e-6L || std::fabs(std::fabs(x - cx) - xOff) <= 0.5L + 1e-6L;
                    ASSERT_TRUE(near) << c.name << " pixel " << x << "," << y;
                }
            EXPECT_GT(lime, 0) << c.name << " width " << width;
        }
}

namespace {

// A hit bitmap's drawing: black, then wide lime lines, Beziers and arcs.
void DrawScene(TCanvas* c, unsigned seed)
{
    auto next = [&seed](int limit) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(limit)) - limit / 4;
    };
    c->Brush->Color = clBlack;
    c->FillRect(TRect(0, 0, W, H));
    c->Pen->Color = clLime;
    c->Pen->Width = 4;
    for (int k = 0; k < 3; ++k) {
        c->MoveTo(next(2 * W), next(2 * H));
        c->LineTo(next(2 * W), next(2 * H));
        c->Arc(next(2 * W), next(2 * H), next(2 * W), next(2 * H), next(2 * W), next(2 * H), next(2 * W), next(2 * H));
        TPoint bow[3];
        for (TPoint& p : bow)
            p = TPoint(next(2 * W), next(2 * H));
        c->MoveTo(next(2 * W), next(2 * H));
        c->PolyBezierTo(bow, 3);
    }
}

} // namespace

// A pixel read from a bitmap whose wide lines and arcs are still pending is
// worked out on its own, without drawing the bitmap: it must be the pixel
// that drawing everything gives.
TEST(BoundedDrawing, APendingPixelIsThePixelTheWholeDrawingGives)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        platform::SetOptimisations(platform::AllOptimisations & ~platform::LazyBitmaps);
        Sheet whole;
        DrawScene(whole.bitmap.Canvas, seed);
        const std::vector<TColor> expected = whole.Pixels();
        platform::SetOptimisations(true);
        for (int y = 0; y < H; y += 3)
            for (int x = 0; x < W; x += 5) {
                // A fresh bitmap each time, so that the read is its first.
                Sheet one;
                DrawScene(one.bitmap.Canvas, seed);
                ASSERT_EQ(TColor(one.bitmap.Canvas->Pixels[x][y]), expected[std::size_t(y) * W + x])
                    << "seed " << seed << " at " << x << "," << y;
            }
    }
}
