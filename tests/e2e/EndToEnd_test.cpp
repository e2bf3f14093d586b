// The editor as a user meets it: the built program on a real X display,
// driven with real pointer input and judged by the pixels on the screen.

#include "Desktop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

#include <xcb/xcb.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

using namespace e2e;
using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

namespace {

// The drawing panel inside its one-pixel bevel, with a pixel to spare.
const QRect Interior(2, 2, PanelSize.width() - 4, PanelSize.height() - 4);

std::string Str(QPoint p) { return "(" + std::to_string(p.x()) + "," + std::to_string(p.y()) + ")"; }

QRect Bounds(const std::vector<QPoint>& points)
{
    QRect r;
    for (QPoint p : points)
        r |= QRect(p, QSize(1, 1));
    return r;
}

QPointF Centroid(const std::vector<QPoint>& points)
{
    QPointF sum;
    for (QPoint p : points)
        sum += p;
    return sum / double(points.size());
}

// The point of the set closest to a target: a point that surely belongs to
// the shape, unlike a centroid that may fall into a hole of it.
QPoint Nearest(const std::vector<QPoint>& points, QPointF target)
{
    if (points.empty())
        return target.toPoint();
    QPoint best = points.front();
    for (QPoint p : points)
        if (QLineF(p, target).length() < QLineF(best, target).length())
            best = p;
    return best;
}

// A box by its four edges, as the editor keeps it.
struct Edges {
    int L, T, R, B;
    int MidX() const { return L + (R - L) / 2; }
    int MidY() const { return T + (B - T) / 2; }
};

// The editor's rounding of a turn about a centre (degrees, counter-clockwise
// on the screen), so that predicted windows land on the exact pixels.
QPoint Turned(QPoint p, QPoint c, double degrees)
{
    const double t = double((static_cast<long double>(degrees) * static_cast<long double>(std::numbers::pi)) * (1.0L / 180));
    const long double cs = std::cos(static_cast<long double>(t)), sn = std::sin(static_cast<long double>(t));
    const long double u = p.x() - c.x(), v = p.y() - c.y();
    return { int(std::trunc((cs * u + c.x()) + sn * v)), int(std::trunc((c.y() - sn * u) + cs * v)) };
}

// A one-segment Bezier chain as the editor draws it: from P[0], with P[0]
// and P[1] as its control points, to P[2].
struct Curve {
    std::array<QPoint, 3> P;

    QPointF At(double t) const
    {
        const double s = 1 - t;
        return (s * s * s + 3 * s * s * t) * QPointF(P[0]) + 3 * s * t * t * QPointF(P[1]) + t * t * t * QPointF(P[2]);
    }
    // Its box: the points' bounds widened by 15 pixels on every side.
    Edges Box() const
    {
        Edges b { P[0].x(), P[0].y(), P[0].x(), P[0].y() };
        for (QPoint p : P)
            b = { std::min(b.L, p.x()), std::min(b.T, p.y()), std::max(b.R, p.x()), std::max(b.B, p.y()) };
        return { b.L - 15, b.T - 15, b.R + 15, b.B + 15 };
    }
    Curve Moved(QPoint by) const { return { { P[0] + by, P[1] + by, P[2] + by } }; }
};

// Top-left corners of the nine transform handles on a box, by handle number:
// top, bottom, left and right edge, the four corners, the centre.
std::array<QPoint, 9> HandlePlaces(const Edges& b)
{
    return { { { b.MidX(), b.T }, { b.MidX(), b.B }, { b.L, b.MidY() }, { b.R, b.MidY() }, { b.L, b.T }, { b.R, b.T }, { b.L, b.B },
        { b.R, b.B }, { b.MidX(), b.MidY() } } };
}

// ----- what the screen must show ------------------------------------------

AssertionResult PanelEmpty(const Shot& s)
{
    for (int y = Interior.top(); y <= Interior.bottom(); ++y)
        for (int x = Interior.left(); x <= Interior.right(); ++x)
            if (s.PanelAt({ x, y }) != Grey)
                return AssertionFailure() << "panel pixel " << Str({ x, y }) << " is #" << std::hex << (s.PanelAt({ x, y }) & 0xFFFFFF)
                                          << ", not the panel's grey";
    return AssertionSuccess();
}

AssertionResult NoneOf(const Shot& s, std::initializer_list<std::pair<QRgb, const char*>> colours)
{
    for (auto [colour, name] : colours)
        if (auto found = s.PanelPixels(Interior, colour); !found.empty())
            return AssertionFailure() << found.size() << " " << name << " pixels left on the panel, one at " << Str(found.front());
    return AssertionSuccess();
}

// The lime curve: no lime pixel off the predicted path, and no gap in it
// but where a window (a red point or a black handle) covers it.
AssertionResult CurveShown(const Shot& s, const Curve& c)
{
    std::vector<QPointF> path;
    for (int i = 0; i <= 2000; ++i)
        path.push_back(c.At(i / 2000.0));
    const auto lime = s.PanelPixels(Interior, Lime);
    if (lime.empty())
        return AssertionFailure() << "no lime curve on the panel";
    for (QPoint q : lime) {
        double off = 1e9;
        for (QPointF p : path)
            off = std::min(off, QLineF(q, p).length());
        if (off > 2.5)
            return AssertionFailure() << "lime pixel " << Str(q) << " lies " << off << " px off the expected curve";
    }
    for (int i = 0; i <= 100; ++i) {
        const QPoint p = c.At(i / 100.0).toPoint();
        const QRect near(p - QPoint(2, 2), QSize(5, 5));
        if (s.PanelPixels(near, Lime).empty() && s.PanelPixels(near, Red).empty() && s.PanelPixels(near, Black).empty())
            return AssertionFailure() << "the curve has a gap at " << Str(p);
    }
    return AssertionSuccess();
}

// A glyph window near a spot, centred on it as the editor centres its
// windows: left = x - width / 2, top = y - height / 2.
AssertionResult GlyphCentredOn(const Shot& s, QRgb colour, QPoint spot, QRect* glyph = nullptr)
{
    const auto pixels = s.PanelPixels(QRect(spot - QPoint(30, 30), QSize(61, 61)), colour);
    if (pixels.empty())
        return AssertionFailure() << "no window at " << Str(spot);
    const QRect box = Bounds(pixels);
    const QPoint want(spot.x() - box.width() / 2, spot.y() - box.height() / 2);
    if (box.topLeft() != want)
        return AssertionFailure() << "the " << box.width() << "x" << box.height() << " window near " << Str(spot) << " is at "
                                  << Str(box.topLeft()) << ", not centred at " << Str(want);
    if (glyph)
        *glyph = box;
    return AssertionSuccess();
}

AssertionResult PointWindowsOn(const Shot& s, const Curve& c)
{
    for (QPoint p : c.P)
        if (auto r = GlyphCentredOn(s, Red, p); !r)
            return r;
    return AssertionSuccess();
}

// Black pixels of one handle: the frame lines are left out, as they cross
// the handles' areas.
std::vector<QPoint> HandlePixels(const Shot& s, const Edges& b, int k)
{
    auto onFrame = [&](QPoint p) {
        return ((p.x() == b.L + 1 || p.x() == b.R - 1) && p.y() >= b.T + 1 && p.y() <= b.B - 1)
            || ((p.y() == b.T + 1 || p.y() == b.B - 1) && p.x() >= b.L + 1 && p.x() <= b.R - 1);
    };
    std::vector<QPoint> pixels;
    for (QPoint p : s.PanelPixels(QRect(HandlePlaces(b)[k] - QPoint(4, 4), QSize(49, 49)), Black))
        if (!onFrame(p))
            pixels.push_back(p);
    return pixels;
}

AssertionResult HandleOn(const Shot& s, const Edges& b, int k)
{
    const auto pixels = HandlePixels(s, b, k);
    const QRect box = Bounds(pixels);
    const QPoint place = HandlePlaces(b)[k];
    if (pixels.size() < 30 || box.width() > 45 || box.height() > 45)
        return AssertionFailure() << "no handle window " << k << " at " << Str(place);
    if (box.topLeft() != place)
        return AssertionFailure() << "handle " << k << " has its corner at " << Str(box.topLeft()) << ", not at " << Str(place);
    return AssertionSuccess();
}

// The dashed frame one pixel inside the box, and the nine black handle
// windows with their top-left corners on the box's edges, corners and centre.
AssertionResult SelectionShown(const Shot& s, const Edges& b)
{
    struct Side {
        const char* name;
        bool horizontal;
        int at, from, to; // a stretch of the line that no handle covers
    };
    const Side sides[] = { { "top", true, b.T + 1, b.L + 30, b.MidX() - 3 }, { "bottom", true, b.B - 1, b.L + 30, b.MidX() - 3 },
        { "left", false, b.L + 1, b.T + 30, b.MidY() - 3 }, { "right", false, b.R - 1, b.T + 30, b.MidY() - 3 } };
    for (const Side& side : sides) {
        for (int beside : { -1, 0, 1 }) {
            int black = 0, changes = 0;
            bool was = false;
            for (int i = side.from; i <= side.to; ++i) {
                const QPoint p = side.horizontal ? QPoint(i, side.at + beside) : QPoint(side.at + beside, i);
                const bool is = s.PanelAt(p) == Black;
                black += is;
                changes += i > side.from && is != was;
                was = is;
            }
            const double share = double(black) / (side.to - side.from + 1);
            if (beside != 0 && black > 0)
                return AssertionFailure() << "black beside the " << side.name << " edge of the frame, one pixel "
                                          << (beside < 0 ? "outside" : "inside");
            if (beside == 0 && (share < 0.3 || share > 0.95 || changes < 4))
                return AssertionFailure() << "no dashed " << side.name << " edge of the frame on line " << side.at << " (" << black
                                          << " black pixels, " << changes << " changes)";
        }
    }
    for (int k = 0; k < 9; ++k)
        if (auto r = HandleOn(s, b, k); !r)
            return r;
    return AssertionSuccess();
}

double DistanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

// The turned quadrilateral's white outline: white along every side where no
// handle covers it, and no white anywhere else.
AssertionResult QuadShown(const Shot& s, const std::array<QPoint, 4>& q, const Edges& box)
{
    auto side = [&](int i) { return std::pair<QPointF, QPointF>(q[i], q[(i + 1) % 4]); };
    for (QPoint w : s.PanelPixels(Interior, White)) {
        double off = 1e9;
        for (int i = 0; i < 4; ++i)
            off = std::min(off, DistanceToSegment(w, side(i).first, side(i).second));
        if (off > 1.5)
            return AssertionFailure() << "white pixel " << Str(w) << " off the quadrilateral";
    }
    const auto handles = HandlePlaces(box);
    for (int i = 0; i < 4; ++i) {
        int looked = 0, white = 0;
        for (int j = 0; j <= 200; ++j) {
            const QPoint p = (side(i).first + (side(i).second - side(i).first) * (j / 200.0)).toPoint();
            if (std::any_of(handles.begin(), handles.end(), [&](QPoint h) { return QRect(h - QPoint(2, 2), QSize(36, 36)).contains(p); }))
                continue;
            ++looked;
            white += !s.PanelPixels(QRect(p - QPoint(1, 1), QSize(3, 3)), White).empty();
        }
        if (looked == 0 || white < looked / 5)
            return AssertionFailure() << "side " << i << " of the quadrilateral from " << Str(q[i]) << " shows white at " << white << " of "
                                      << looked << " places";
    }
    return AssertionSuccess();
}

// The caption as the editor's static text draws it: its font, black on the
// strip's grey, aligned to the top left, two pixels wider than the text.
const QImage& CaptionImage(const QString& text)
{
    static std::map<QString, QImage> rendered;
    auto [it, added] = rendered.try_emplace(text);
    if (added) {
        QLabel label;
        QFont font("DejaVu Sans");
        font.setPixelSize(11);
        label.setFont(font);
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(Grey));
        label.setPalette(palette);
        label.setAutoFillBackground(true);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setText(text);
        label.resize(label.fontMetrics().horizontalAdvance(text) + 2, 17);
        it->second = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    return it->second;
}

AssertionResult ReadoutShows(const Shot& s, const QString& text)
{
    // The readout strip lies at (1, 1) in the tool panel, the text at (31, 8)
    // in it. The text is rendered here at the same scale as the editor's, so
    // it is compared screen pixel by screen pixel.
    const QPoint at = QPoint(32, 9) * s.Scale();
    const QImage& want = CaptionImage(text);
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width() + 10 * s.Scale(); ++x) {
            const QRgb got = s.AtScreenPixel(at + QPoint(x, y));
            const QRgb expected = x < want.width() ? want.pixel(x, y) : Grey;
            if (std::abs(qRed(got) - qRed(expected)) > 40 || std::abs(qGreen(got) - qGreen(expected)) > 40
                || std::abs(qBlue(got) - qBlue(expected)) > 40)
                return AssertionFailure() << "the readout does not read \"" << text.toStdString() << "\" (pixel " << Str({ x, y })
                                          << " of the text differs)";
        }
    return AssertionSuccess();
}

AssertionResult SwatchShows(const Shot& s, QRgb colour)
{
    // The swatch circle is 25 pixels wide at (1, 1) in the readout strip.
    const QRgb got = s.At({ 14, 14 });
    if (got != colour)
        return AssertionFailure() << "the swatch shows #" << std::hex << (got & 0xFFFFFF) << ", not #" << (colour & 0xFFFFFF);
    return AssertionSuccess();
}

// On a scaled screen each pixel of the editor must cover a whole block of
// screen pixels, so that the point windows' glyphs, the handles, the frame
// and the curve, drawn apart, still meet pixel for pixel.
AssertionResult WholeBlocks(const Shot& s)
{
    const int k = s.Scale();
    for (int y = Interior.top(); y <= Interior.bottom(); ++y)
        for (int x = Interior.left(); x <= Interior.right(); ++x)
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx)
                    if (s.AtScreenPixel((PanelOffset + QPoint(x, y)) * k + QPoint(dx, dy)) != s.PanelAt({ x, y }))
                        return AssertionFailure() << "panel pixel " << Str({ x, y }) << " is not one colour on the screen: #" << std::hex
                                                  << (s.PanelAt({ x, y }) & 0xFFFFFF) << " and #"
                                                  << (s.AtScreenPixel((PanelOffset + QPoint(x, y)) * k + QPoint(dx, dy)) & 0xFFFFFF);
    return AssertionSuccess();
}

template <class... Checks> AssertionResult All(const Checks&... checks)
{
    AssertionResult result = AssertionSuccess();
    ((result ? (void)(result = checks()) : (void)0), ...);
    return result;
}

// ----- the suite ------------------------------------------------------------

class EditorOnScreen : public testing::Test {
protected:
    void SetUp() override
    {
        // Away from the window, so that no button shows its hover look.
        Mouse::MoveTo({ 0, 0 });
        ASSERT_TRUE(App.Start());
        ASSERT_TRUE(App.Await("the empty drawing panel", PanelEmpty, &Last));
    }
    void TearDown() override { App.Stop(); }

    QPoint Screen(QPoint panel) const { return App.PanelToScreen(panel); }

    void Drag(QPoint from, QPoint to)
    {
        Mouse::Down(Screen(from));
        Mouse::MoveTo(Screen((from + to) / 2));
        Mouse::MoveTo(Screen(to));
        Mouse::Up();
    }

    // "Bz1", then its three point windows dragged out of their stack one by
    // one, top first: the last point's diamond, the middle point's diamond,
    // then the first point's square. Leaves the curve in Drawn.
    void DragOutNewCurve()
    {
        const QRect corner(0, 0, 70, 70);
        const std::array<QPoint, 3> spots = { { { 380, 120 }, { 330, 330 }, { 150, 200 } } };

        Mouse::Click(App.ClientToScreen({ 38 + 15, 35 + 12 }));
        ASSERT_TRUE(App.Await(
            "the three red windows of a new curve near the panel's corner",
            [&](const Shot& s) -> AssertionResult {
                const auto red = s.PanelPixels(Interior, Red);
                if (red.empty())
                    return AssertionFailure() << "no red window";
                if (!corner.contains(Bounds(red)))
                    return AssertionFailure() << "red pixels outside the panel's corner, one at " << Str(red.back());
                // The square of the first point, with its top-left corner at
                // (its width, its height), and diamonds beside it.
                const QRect square = SquareOf(s, red);
                if (square.topLeft() != QPoint(square.width(), square.height()))
                    return AssertionFailure() << "the " << square.width() << "x" << square.height() << " square is at "
                                              << Str(square.topLeft());
                if (int(red.size()) <= square.width() * square.height())
                    return AssertionFailure() << "no diamond beside the square";
                return AssertionSuccess();
            },
            &Last));
        const QRect stack = Bounds(Last.PanelPixels(corner, Red));

        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("dragging window " + std::to_string(i + 1) + " to " + Str(spots[i]));
            Drag(Grip(Last, corner), spots[i]);
            QRect glyph;
            ASSERT_TRUE(App.Await(
                "the dragged window centred on the cursor",
                [&](const Shot& s) -> AssertionResult {
                    if (auto r = GlyphCentredOn(s, Red, spots[i], &glyph); !r)
                        return r;
                    const bool square = int(s.PanelPixels(glyph, Red).size()) == glyph.width() * glyph.height();
                    if (square != (i == 2))
                        return AssertionFailure()
                            << "a " << (square ? "square" : "diamond") << " was dragged, not a " << (i == 2 ? "square" : "diamond");
                    if (s.PanelPixels(corner, Red).empty() != (i == 2))
                        return AssertionFailure() << (i == 2 ? "red left in the corner" : "nothing left in the corner");
                    return AssertionSuccess();
                },
                &Last));
            // A diamond's window was placed at (its width, its height) too.
            if (i == 0) {
                EXPECT_EQ(stack.bottomRight(), QPoint(2 * glyph.width() - 1, 2 * glyph.height() - 1));
            }
        }

        Drawn = Curve { { spots[2], spots[1], spots[0] } };
        ASSERT_TRUE(App.Await(
            "a lime curve from the third spot to the first",
            [&](const Shot& s) { return All([&] { return CurveShown(s, Drawn); }, [&] { return PointWindowsOn(s, Drawn); }); }, &Last));
    }

    // The first point's square in the stack: the solid block at its corner
    // nearest the panel's origin.
    static QRect SquareOf(const Shot& s, const std::vector<QPoint>& red)
    {
        if (red.empty())
            return {};
        QPoint c = *std::min_element(red.begin(), red.end(), [](QPoint a, QPoint b) { return a.manhattanLength() < b.manhattanLength(); });
        int w = 0, h = 0;
        while (s.PanelAt(c + QPoint(w, 0)) == Red)
            ++w;
        while (s.PanelAt(c + QPoint(0, h)) == Red)
            ++h;
        return QRect(c, QSize(w, h));
    }

    // Where to press the window on top of the stack: in the diamond that
    // shows beside the square while one is left, else in the square.
    static QPoint Grip(const Shot& s, QRect corner)
    {
        const auto red = s.PanelPixels(corner, Red);
        const QRect square = SquareOf(s, red);
        std::vector<QPoint> diamond;
        for (QPoint p : red)
            if (!square.contains(p))
                diamond.push_back(p);
        return diamond.empty() ? square.center() : Nearest(diamond, Centroid(diamond));
    }

    // A lime pixel of the curve near its middle.
    QPoint OnLine() const { return Nearest(Last.PanelPixels(Interior, Lime), Drawn.At(0.5)); }

    // A press and release on the line, which selects the curve.
    void Select()
    {
        Mouse::Click(Screen(OnLine()));
        ASSERT_TRUE(App.Await(
            "the selection frame and the nine handles on the box around the points",
            [&](const Shot& s) { return All([&] { return SelectionShown(s, Drawn.Box()); }, [&] { return PointWindowsOn(s, Drawn); }); },
            &Last));
    }

    // Where to press handle k: one of its own black pixels.
    QPoint HandleGrip(const Edges& box, int k) const
    {
        const auto pixels = HandlePixels(Last, box, k);
        return Nearest(pixels, Centroid(pixels));
    }

    EditorProcess App;
    Shot Last;
    Curve Drawn;
};

TEST_F(EditorOnScreen, MainWindowShowsItsPanelsAndButtons)
{
    struct Button {
        const char* caption;
        QRect place; // in the tool panel, which starts at the client area's origin
    };
    const Button buttons[] = { { "Arc", { 5, 35, 30, 25 } }, { "Bz1", { 38, 35, 30, 25 } }, { "Bz2", { 71, 35, 30, 25 } },
        { "Bz3", { 104, 35, 30, 25 } }, { "Delete", { 5, 64, 128, 25 } } };
    const QRgb shadow = qRgb(160, 160, 160);
    ASSERT_TRUE(App.Await("the tool panel with its buttons beside the drawing panel", [&](const Shot& s) -> AssertionResult {
        // Both panels with their raised bevels: light on the top and left,
        // shadow on the bottom and right.
        for (auto [x0, x1] : { std::pair(0, 136), std::pair(137, 836) }) {
            if (s.At({ x0, 300 }) != White || s.At({ (x0 + x1) / 2, 0 }) != White || s.At({ x1, 300 }) != shadow
                || s.At({ (x0 + x1) / 2, 487 }) != shadow)
                return AssertionFailure() << "no raised bevel around the panel from x " << x0 << " to " << x1;
            if (s.At({ (x0 + x1) / 2, 300 }) != Grey)
                return AssertionFailure() << "the panel from x " << x0 << " is not grey";
        }
        for (const Button& b : buttons) {
            const QRect r = b.place;
            const int cx = r.center().x(), cy = r.center().y();
            const QPoint edges[] = { { r.left(), cy }, { r.right(), cy }, { cx, r.top() }, { cx, r.bottom() } };
            const QPoint outside[] = { { r.left() - 1, cy }, { r.right() + 1, cy }, { cx, r.top() - 1 }, { cx, r.bottom() + 1 } };
            for (int i = 0; i < 4; ++i)
                if (s.At(edges[i]) == Grey || s.At(outside[i]) != Grey)
                    return AssertionFailure() << "the button \"" << b.caption << "\" does not end at " << Str(edges[i]);
            if (qGray(s.At({ r.left() + 3, cy })) < 200)
                return AssertionFailure() << "the button \"" << b.caption << "\" has no light face";
        }
        return ReadoutShows(s, "StaticText1");
    }));
}

TEST_F(EditorOnScreen, NewCurvePointsAreDraggedOutAndJoinedByTheLine) { DragOutNewCurve(); }

TEST_F(EditorOnScreen, ScaledScreenShowsAndTakesEveryPixelAsAWholeBlock)
{
    if (Config().Scale == 1)
        GTEST_SKIP() << "the screen is not scaled";
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    ASSERT_NO_FATAL_FAILURE(Select());
    EXPECT_TRUE(WholeBlocks(Last));

    // The pointer on the last screen pixel of an editor pixel still means
    // that pixel: the readout names it and shows its colour...
    const int inside = Config().Scale - 1;
    const QPoint onLine = OnLine();
    Mouse::MoveTo(Screen(onLine) + QPoint(inside, inside));
    EXPECT_TRUE(App.Await("the readout to name the pixel under the pointer", [&](const Shot& s) {
        return All(
            [&] { return ReadoutShows(s, QString("(%1,%2)").arg(onLine.x()).arg(onLine.y())); }, [&] { return SwatchShows(s, Lime); });
    }));

    // ... and a press there on the rightmost pixel of a point window's glyph
    // takes that window, which then centres on the pointer.
    const auto red = Last.PanelPixels(QRect(Drawn.P[1] - QPoint(30, 30), QSize(61, 61)), Red);
    ASSERT_FALSE(red.empty());
    const QPoint edge = *std::max_element(red.begin(), red.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
    const QPoint to = edge + QPoint(40, 30);
    Mouse::Down(Screen(edge) + QPoint(inside, 0));
    Mouse::MoveTo(Screen(edge + QPoint(20, 15)) + QPoint(inside, 0));
    Mouse::MoveTo(Screen(to) + QPoint(inside, 0));
    Mouse::Up();
    EXPECT_TRUE(
        App.Await("the point window taken by its edge to follow the pointer", [&](const Shot& s) { return GlyphCentredOn(s, Red, to); }));
}

TEST_F(EditorOnScreen, PressOnTheLineSelectsTheCurve)
{
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    Select();
}

TEST_F(EditorOnScreen, HandlesStretchAndTurnTheCurve)
{
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    ASSERT_NO_FATAL_FAILURE(Select());

    // Right edge, 60 pixels in three steps, each seen through before the next:
    // a step scales the points by the box that the step before it left.
    const Edges saved = Drawn.Box();
    Edges box = saved;
    Curve stretched = Drawn;
    const QPoint grip = HandleGrip(box, 3);
    Mouse::Down(Screen(grip));
    for (int step = 1; step <= 3; ++step) {
        const float fx = float(static_cast<long double>(box.R - box.L) / (saved.R - saved.L));
        for (int i = 0; i < 3; ++i)
            stretched.P[i].setX(saved.L + int(std::trunc((Drawn.P[i].x() - saved.L) * static_cast<long double>(fx))));
        box.R = saved.R + 20 * step;
        Mouse::MoveTo(Screen(grip + QPoint(20 * step, 0)));
        ASSERT_TRUE(App.Await("the right-edge handle to follow the pointer", [&](const Shot& s) { return HandleOn(s, box, 3); }));
    }
    Mouse::Up();
    // A press on a handle hides the point windows.
    ASSERT_TRUE(App.Await(
        "the curve stretched to the right",
        [&](const Shot& s) {
            return All([&] { return SelectionShown(s, box); },
                [&] {
                    return NoneOf(s, { { Red, "red" } });
                },
                [&] { return CurveShown(s, stretched); });
        },
        &Last));

    // The centre handle 90 pixels to the right: a quarter turn counter-clockwise
    // about the box's centre, with the turned box outlined in white.
    const QPoint centre(box.MidX(), box.MidY());
    std::array<QPoint, 4> quad = { { { box.L, box.T }, { box.R, box.T }, { box.R, box.B }, { box.L, box.B } } };
    for (QPoint& corner : quad)
        corner = Turned(corner, centre, 90);
    Edges turnedBox { quad[0].x(), quad[0].y(), quad[0].x(), quad[0].y() };
    for (QPoint p : quad)
        turnedBox
            = { std::min(turnedBox.L, p.x()), std::min(turnedBox.T, p.y()), std::max(turnedBox.R, p.x()), std::max(turnedBox.B, p.y()) };
    Curve turned = stretched;
    for (QPoint& p : turned.P)
        p = Turned(p, centre, 90);

    const QPoint dot = HandleGrip(box, 8);
    Mouse::Down(Screen(dot));
    Mouse::MoveTo(Screen(dot + QPoint(45, 0)));
    Mouse::MoveTo(Screen(dot + QPoint(90, 0)));
    Mouse::Up();
    ASSERT_TRUE(App.Await(
        "the curve turned a quarter turn counter-clockwise",
        [&](const Shot& s) {
            return All([&] { return SelectionShown(s, turnedBox); }, [&] { return CurveShown(s, turned); },
                [&] { return QuadShown(s, quad, turnedBox); });
        },
        &Last));

    // Selected again from its line: the point windows are back on the turned
    // points, the box fits the points again, and the quadrilateral stays, as
    // the centre handle was the last one dragged.
    Drawn = turned;
    Mouse::Click(Screen(OnLine()));
    ASSERT_TRUE(App.Await(
        "the turned curve selected with its points",
        [&](const Shot& s) {
            return All([&] { return SelectionShown(s, turned.Box()); }, [&] { return PointWindowsOn(s, turned); },
                [&] { return CurveShown(s, turned); }, [&] { return QuadShown(s, quad, turned.Box()); });
        },
        &Last));

    // The README's picture of a shaped, selected curve.
    QDir().mkpath(Config().OutDir);
    EXPECT_TRUE(Last.Window().save(QDir(Config().OutDir).filePath("screenshot.png")));
}

TEST_F(EditorOnScreen, DraggingTheLineMovesTheWholeCurve)
{
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    const QPoint by(60, 40);
    Drag(OnLine(), OnLine() + by);
    const Curve moved = Drawn.Moved(by);
    ASSERT_TRUE(App.Await("the whole curve moved with the pointer", [&](const Shot& s) {
        return All(
            [&] { return CurveShown(s, moved); }, [&] { return PointWindowsOn(s, moved); }, [&] { return SelectionShown(s, moved.Box()); });
    }));
}

// Ctrl and the wheel zoom about the pointer, Ctrl+0 gives back the panel
// pixel for pixel, and a drag at 4x moves the curve by a quarter of the
// pointer's way.
TEST_F(EditorOnScreen, TheWheelZoomsAboutThePointerAndCtrlZeroGivesBackThePanel)
{
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    const Shot start = Last;
    const QPoint at = OnLine();
    auto zoomIn = [&](int notches) {
        Mouse::MoveTo(Screen(at));
        e2e::Run("xdotool", { "keydown", "ctrl" });
        e2e::Run("xdotool", { "click", "--repeat", QString::number(notches), "--delay", "30", "4" });
        e2e::Run("xdotool", { "keyup", "ctrl" });
    };
    auto titled = [&](const QString& end) {
        return [this, end](const Shot&) -> AssertionResult {
            const QString title = WindowTitle(App.WindowId());
            if (!title.endsWith(end))
                return AssertionFailure() << "the title is \"" << title.toStdString() << "\"";
            return AssertionSuccess();
        };
    };
    zoomIn(6);
    ASSERT_TRUE(App.Await("the title at 400 %", titled(" (400%)")));
    // The drawing's pixel under the pointer stays there: the line is drawn
    // at the middle of its block of 4 by 4 screen pixels, one pixel wide.
    ASSERT_TRUE(App.Await(
        "the line still under the pointer",
        [&](const Shot& s) -> AssertionResult {
            if (s.PanelPixels(QRect(at - QPoint(3, 3), QSize(7, 7)), Lime).empty())
                return AssertionFailure() << "no lime near the pointer";
            return AssertionSuccess();
        },
        &Last));
    Keyboard::Press(App.WindowId(), "ctrl+0");
    // The readout beside it follows the pointer; the panel is as it was.
    ASSERT_TRUE(App.Await(
        "the panel of the start again",
        [&](const Shot& s) -> AssertionResult {
            for (int y = 0; y < PanelSize.height(); ++y)
                for (int x = 0; x < PanelSize.width(); ++x)
                    if (s.PanelAt({ x, y }) != start.PanelAt({ x, y }))
                        return AssertionFailure() << "panel pixel " << Str({ x, y }) << " differs from the start";
            return AssertionSuccess();
        },
        &Last));

    // Plus is Shift with = on the keyboard of the test's server.
    Keyboard::Press(App.WindowId(), "ctrl+plus");
    ASSERT_TRUE(App.Await("the title at 126 %", titled(" (126%)")));
    Keyboard::Press(App.WindowId(), "ctrl+minus");
    ASSERT_TRUE(App.Await("the title without a zoom", titled("Form1")));

    zoomIn(6);
    ASSERT_TRUE(App.Await("the title at 400 %", titled(" (400%)")));
    Mouse::Down(Screen(at));
    Mouse::MoveTo(Screen(at + QPoint(20, 0)));
    Mouse::MoveTo(Screen(at + QPoint(40, 0)));
    Mouse::Up();
    Keyboard::Press(App.WindowId(), "ctrl+0");
    const Curve moved = Drawn.Moved({ 10, 0 });
    ASSERT_TRUE(App.Await("the curve moved by 10 pixels at 100 %",
        [&](const Shot& s) { return All([&] { return CurveShown(s, moved); }, [&] { return PointWindowsOn(s, moved); }); }));
}

TEST_F(EditorOnScreen, DoubleClickOnEmptySpaceHidesEveryWindow)
{
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    ASSERT_NO_FATAL_FAILURE(Select());
    Mouse::DoubleClick(Screen({ 600, 440 }));
    ASSERT_TRUE(App.Await("only the curve left on the panel", [&](const Shot& s) {
        return All(
            [&] {
                return NoneOf(s, { { Red, "red" }, { Black, "black" }, { White, "white" } });
            },
            [&] { return CurveShown(s, Drawn); });
    }));
}

TEST_F(EditorOnScreen, ReadoutFollowsThePointer)
{
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    const QPoint onLine = OnLine();
    struct Case {
        QPoint at; // in the client area
        QString text;
        std::optional<QRgb> swatch;
    };
    const Case cases[] = {
        { PanelOffset + QPoint(100, 50), "(100,50)", Grey },
        { PanelOffset + onLine, QString("(%1,%2)").arg(onLine.x()).arg(onLine.y()), Lime },
        // Over the tool panel, left of the drawing panel's origin.
        { QPoint(100, 300), "(-37,300)", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Mouse::MoveTo(App.ClientToScreen(c.at));
        EXPECT_TRUE(App.Await("the readout to follow the pointer", [&](const Shot& s) {
            return All([&] { return ReadoutShows(s, c.text); }, [&] { return c.swatch ? SwatchShows(s, *c.swatch) : AssertionSuccess(); });
        }));
    }
}

TEST_F(EditorOnScreen, DeleteRemovesTheCurveAndItsWindows)
{
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    ASSERT_NO_FATAL_FAILURE(Select());
    Mouse::Click(App.ClientToScreen({ 5 + 64, 64 + 12 }));
    ASSERT_TRUE(App.Await("an empty drawing panel", PanelEmpty));
}

// The drawing goes to a file with Ctrl+S through the real save dialog and
// comes back in a new process with Ctrl+O through the open dialog, and in
// another when the file is named on the command line.
TEST_F(EditorOnScreen, CtrlSSavesThroughTheDialogAndCtrlOOpensItAgain)
{
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    const QString folder = QDir::temp().filePath("e2e-drawing-" + QString::number(QCoreApplication::applicationPid()));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/saved.curves";

    // Types the name into a file dialog; the name box has the focus. A
    // second Return takes the name if the first only closed a completion.
    auto answer = [&](const char* title) -> AssertionResult {
        const QString dialog = FindWindow(QString("^") + title + "$");
        if (dialog.isEmpty())
            return AssertionFailure() << "no dialog \"" << title << "\" appeared";
        Keyboard::Type(dialog, path);
        Keyboard::Press(dialog, "Return");
        for (int i = 0; i < 50 && !FindWindow(QString("^") + title + "$", 100ms).isEmpty(); ++i) {
            if (i == 10)
                Keyboard::Press(dialog, "Return");
            QThread::msleep(100);
        }
        if (!FindWindow(QString("^") + title + "$", 100ms).isEmpty())
            return AssertionFailure() << "the dialog \"" << title << "\" did not close";
        return AssertionSuccess();
    };
    auto titled = [&](const QString& want) -> AssertionResult {
        for (int i = 0; i < 100; ++i) {
            if (WindowTitle(App.WindowId()) == want)
                return AssertionSuccess();
            QThread::msleep(100);
        }
        return AssertionFailure() << "the title reads \"" << WindowTitle(App.WindowId()).toStdString() << "\", not \"" << want.toStdString()
                                  << "\"";
    };

    Keyboard::Press(App.WindowId(), "ctrl+s");
    ASSERT_TRUE(answer("Save drawing"));
    ASSERT_TRUE(titled("saved.curves - Form1"));
    // There is no window manager to give the keyboard back: the editor
    // takes it itself, or the next shortcut would be lost.
    for (int i = 0; i < 50 && FocusedWindow() != App.WindowId(); ++i)
        QThread::msleep(100);
    EXPECT_EQ(FocusedWindow(), App.WindowId()) << "the keyboard went back to the editor when the dialog closed";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("curve-drawing 1\nbezier ")) << text.toStdString();

    App.Stop();
    Mouse::MoveTo({ 0, 0 });
    ASSERT_TRUE(App.Start());
    ASSERT_TRUE(App.Await("the empty drawing panel", PanelEmpty));
    EXPECT_TRUE(titled("Form1"));
    Keyboard::Press(App.WindowId(), "ctrl+o");
    ASSERT_TRUE(answer("Open drawing"));
    ASSERT_TRUE(titled("saved.curves - Form1"));
    // An opened drawing shows its curves alone; a press on a line shows
    // that curve's windows.
    auto curveAlone = [&](const Shot& s) {
        return All(
            [&] {
                return NoneOf(s, { { Red, "red" }, { Black, "black" }, { White, "white" } });
            },
            [&] { return CurveShown(s, Drawn); });
    };
    ASSERT_TRUE(App.Await("the saved curve with every window hidden", curveAlone, &Last));
    ASSERT_NO_FATAL_FAILURE(Select());

    // Named on the command line, the file opens at start-up.
    App.Stop();
    Mouse::MoveTo({ 0, 0 });
    ASSERT_TRUE(App.Start({ path }, "^saved\\.curves - Form1$"));
    ASSERT_TRUE(App.Await("the curve of the file named at start-up, every window hidden", curveAlone));
    QDir(folder).removeRecursively();
}

// On the real dialogs: an existing name typed without an extension is
// opened as typed, and a save over a file that another program changed
// since asks first, Escape keeping that program's file and Return
// overwriting it.
TEST_F(EditorOnScreen, OpenTakesANameAsTypedAndASaveAsksBeforeOverwritingAChangeOnDisk)
{
    const QString folder = QDir::temp().filePath("e2e-files-" + QString::number(QCoreApplication::applicationPid()));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/negplain";
    auto write = [&](const QByteArray& text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    };
    auto read = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray ours = "curve-drawing 1\nline 10 10 300 200\nend 1\n";
    const QByteArray theirs = "curve-drawing 1\nline 10 10 300 200\nline 20 400 600 30\nend 2\n";
    ASSERT_TRUE(write(ours));
    auto gone = [](const QString& pattern) {
        for (int i = 0; i < 50 && !FindWindow(pattern, 100ms).isEmpty(); ++i)
            QThread::msleep(100);
        return FindWindow(pattern, 100ms).isEmpty();
    };

    Keyboard::Press(App.WindowId(), "ctrl+o");
    const QString dialog = FindWindow("^Open drawing$");
    ASSERT_FALSE(dialog.isEmpty()) << "no open dialog";
    Keyboard::Type(dialog, path);
    Keyboard::Press(dialog, "Return");
    if (!gone("^Open drawing$"))
        Keyboard::Press(dialog, "Return");
    ASSERT_TRUE(gone("^Open drawing$"));
    ASSERT_FALSE(FindWindow("^negplain - Form1$").isEmpty()) << "the title reads \"" << WindowTitle(App.WindowId()).toStdString() << "\"";
    ASSERT_TRUE(App.Await("the opened line", [](const Shot& s) -> AssertionResult {
        return s.PanelAt({ 155, 105 }) == Lime || s.PanelAt({ 155, 106 }) == Lime || s.PanelAt({ 154, 105 }) == Lime
            ? AssertionSuccess()
            : AssertionFailure() << "no lime on the line";
    }));

    ASSERT_TRUE(write(theirs));
    for (const char* key : { "Escape", "Return" }) {
        SCOPED_TRACE(key);
        for (int i = 0; i < 50 && FocusedWindow() != App.WindowId(); ++i)
            QThread::msleep(100);
        Keyboard::Press(App.WindowId(), "ctrl+s");
        const QString question = FindWindow("^Curve editor$");
        ASSERT_FALSE(question.isEmpty()) << "no question before overwriting the changed file";
        Keyboard::Press(question, key);
        ASSERT_TRUE(gone("^Curve editor$"));
        for (int i = 0; i < 30 && read() != (std::string(key) == "Escape" ? theirs : ours); ++i)
            QThread::msleep(100);
        EXPECT_EQ(read().toStdString(), (std::string(key) == "Escape" ? theirs : ours).toStdString());
    }
    QDir(folder).removeRecursively();
}

// Choosing the PNG type from the keyboard and typing a name without an
// extension writes a PNG image under that name with ".png".
TEST_F(EditorOnScreen, ExportWritesTheTypeChosenInTheDialog)
{
    const QString folder = QDir::temp().filePath("e2e-export-" + QString::number(QCoreApplication::applicationPid()));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    Keyboard::Press(App.WindowId(), "ctrl+e");
    const QString dialog = FindWindow("^Export drawing$");
    ASSERT_FALSE(dialog.isEmpty()) << "no export dialog";
    Keyboard::Type(dialog, folder + "/pngtest");
    // The type box follows the name box in the dialog's tab order.
    Keyboard::Press(dialog, "Tab");
    Keyboard::Press(dialog, "Down");
    Keyboard::Press(dialog, "Return");
    for (int i = 0; i < 50 && !FindWindow("^Export drawing$", 100ms).isEmpty(); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(FindWindow("^Export drawing$", 100ms).isEmpty()) << "the dialog did not close";
    for (int i = 0; i < 30 && !QFile::exists(folder + "/pngtest.png"); ++i)
        QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(folder + "/pngtest.svg"));
    QFile png(folder + "/pngtest.png");
    ASSERT_TRUE(png.open(QIODevice::ReadOnly)) << QDir(folder).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_TRUE(png.read(8).startsWith("\x89PNG")) << "a PNG image";
    QDir(folder).removeRecursively();
}

// The window made larger from outside: the curve stays on the panel, and a
// curve made before the resize and drawn out into the grown area is
// selected by a press there.
TEST_F(EditorOnScreen, ResizingKeepsTheCurveAndItIsSelectedInTheGrownArea)
{
    if (Config().Scale != 1)
        GTEST_SKIP() << "the grown window is sized for an unscaled screen";
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    const QSize grown(1000, 640);
    ASSERT_TRUE(App.Resize(grown));
    const QSize panel(grown.width() - PanelOffset.x(), grown.height());
    ASSERT_TRUE(App.Await(
        "the curve and its windows still on the grown panel",
        [&](const Shot& s) -> AssertionResult {
            if (s.PanelAt({ panel.width() - 20, panel.height() - 20 }) != Grey)
                return AssertionFailure() << "the grown part of the panel is not grey";
            if (s.PanelAt({ PanelSize.width() - 1, 300 }) != Grey)
                return AssertionFailure() << "the panel's old edge is still shown";
            return All([&] { return CurveShown(s, Drawn); }, [&] { return PointWindowsOn(s, Drawn); });
        },
        &Last));

    const QPoint far(panel.width() - 120, panel.height() - 60);
    Drag(Drawn.P[2], far);
    const Curve stretched { { Drawn.P[0], Drawn.P[1], far } };
    ASSERT_TRUE(App.Await(
        "the curve drawn out into the grown area",
        [&](const Shot& s) { return All([&] { return CurveShown(s, stretched); }, [&] { return PointWindowsOn(s, stretched); }); }, &Last));
    Drawn = stretched;

    // A lime pixel right and below of the panel's old size, clear of the
    // point window at the curve's end.
    std::vector<QPoint> beyond;
    for (QPoint p : Last.PanelPixels(QRect(QPoint(PanelSize.width(), PanelSize.height()), panel), Lime))
        if (QLineF(p, far).length() > 15)
            beyond.push_back(p);
    ASSERT_FALSE(beyond.empty()) << "no part of the curve in the grown area";
    Mouse::Click(Screen(Nearest(beyond, stretched.At(0.9))));
    ASSERT_TRUE(
        App.Await("the curve selected by a press in the grown area", [&](const Shot& s) { return SelectionShown(s, stretched.Box()); }));

    // Made smaller, which cuts the curve off, and then larger again, the
    // window shows the whole curve and its frame once more.
    ASSERT_TRUE(App.Resize(QSize(PanelOffset.x() + 300, 400)));
    ASSERT_TRUE(App.Resize(grown));
    ASSERT_TRUE(App.Await(
        "the whole curve after the window shrank and grew",
        [&](const Shot& s) { return All([&] { return CurveShown(s, stretched); }, [&] { return SelectionShown(s, stretched.Box()); }); },
        &Last));
}

// A file of one 4 MB word named at start-up is refused in a message that
// shows at once and goes with one key, where the whole word laid out in
// the box froze the editor for over a minute.
TEST(EditorLife, AFileOfOneLongWordIsRefusedAtOnce)
{
    const QString path = QDir::temp().filePath("e2e-word-" + QString::number(QCoreApplication::applicationPid()) + ".curves");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("curve-drawing 1\n" + QByteArray(4194204, 'x') + "\nend 1\n");
    }
    EditorProcess app;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(app.Start({ path }));
    const QString box = FindWindow("^Curve editor$", 10s);
    ASSERT_FALSE(box.isEmpty()) << "no message";
    Keyboard::Press(box, "Return");
    for (int i = 0; i < 50 && !FindWindow("^Curve editor$", 100ms).isEmpty(); ++i)
        QThread::msleep(100);
    EXPECT_TRUE(FindWindow("^Curve editor$", 100ms).isEmpty()) << "the message stayed";
    EXPECT_LT(clock.elapsed(), 8000) << "from the start to the message gone, in ms";
    int status = -1;
    ASSERT_TRUE(app.Close(&status));
    EXPECT_EQ(status, 0);
    QFile::remove(path);
}

// A start as a user's: nothing printed, even without a runtime directory,
// and status 0 when the window is closed.
// Copy and paste through the X server's clipboard, with xclip as the other
// program: it reads every rendering the editor offers, and the editor
// pastes what it offers.
TEST(EditorClipboard, CopiesAndPastesThroughTheXClipboard)
{
    ASSERT_FALSE(e2e::Run("sh", { "-c", "command -v xclip" }).isEmpty()) << "xclip is missing; scripts/run-tests.sh installs it";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("clip.curves");
    const QByteArray drawing = "curve-drawing 1\nline 100 100 300 200\nend 1\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(drawing);
    }
    auto limeAt = [](std::vector<QPoint> points) {
        return [points](const Shot& s) -> AssertionResult {
            for (QPoint p : points)
                if (s.PanelAt(p) != Lime)
                    return AssertionFailure() << "no lime pixel at " << Str(p);
            return AssertionSuccess();
        };
    };
    auto clipboard = [](const QString& type) { return e2e::Run("xclip", { "-selection", "clipboard", "-o", "-t", type }); };

    // The program keeps its settings and caches in folders of its own here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(name)));
        environment.insert(name, dir.filePath(name));
    }
    EditorProcess app;
    Mouse::MoveTo({ 0, 0 });
    ASSERT_TRUE(app.Start({ path }, "^clip\\.curves - Form1$", environment));
    ASSERT_TRUE(app.Await("the line of the file", limeAt({ { 150, 125 } })));
    Keyboard::Press(app.WindowId(), "ctrl+a");
    Keyboard::Press(app.WindowId(), "ctrl+c");
    QByteArray targets;
    for (int i = 0; i < 50 && !targets.contains("application/x-curve-drawing"); ++i) {
        QThread::msleep(100);
        targets = clipboard("TARGETS");
    }
    for (const char* type : { "application/x-curve-drawing", "image/svg+xml", "image/png" })
        EXPECT_TRUE(targets.contains(type)) << type << " not offered: " << targets.toStdString();
    EXPECT_EQ(clipboard("application/x-curve-drawing").toStdString(), drawing.toStdString());
    EXPECT_TRUE(clipboard("image/svg+xml").contains("<svg"));
    EXPECT_TRUE(clipboard("image/png").startsWith("\x89PNG"));

    // Another program's copy of a drawing is pasted 10 pixels off.
    QProcess other;
    other.start("xclip", { "-selection", "clipboard", "-t", "application/x-curve-drawing", "-i" });
    ASSERT_TRUE(other.waitForStarted());
    other.write("curve-drawing 1\nline 400 300 600 400\nend 1\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(5000));
    Keyboard::Press(app.WindowId(), "ctrl+v");
    ASSERT_TRUE(app.Await("the pasted line beside the first", limeAt({ { 150, 125 }, { 460, 335 } })));
    QString title;
    for (int i = 0; i < 50 && (title = WindowTitle(app.WindowId())) != "clip.curves* - Form1"; ++i)
        QThread::msleep(100);
    EXPECT_EQ(title.toStdString(), "clip.curves* - Form1");
    // The editor takes the clipboard back, which ends the xclip that served it.
    Keyboard::Press(app.WindowId(), "ctrl+c");
    app.Stop();
}

TEST(EditorLife, StartsQuietlyAndEndsWithStatus0WhenClosed)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    EditorProcess app;
    ASSERT_TRUE(app.Start({}, "^Form1$", environment, true));
    ASSERT_TRUE(app.Await("the empty drawing panel", PanelEmpty));
    int status = -1;
    ASSERT_TRUE(app.Close(&status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(app.Output().toStdString(), "");
}

// The same as a user without root's rights, in a home of its own with the
// display's cookie, as a desktop session has them: the runtime directory
// made for root, or any other, is not the user's to take.
TEST(EditorLife, StartsQuietlyAsAnOrdinaryUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "starting the editor as another user needs root";
    const passwd* nobody = getpwnam("nobody");
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (!nobody || setpriv.isEmpty())
        GTEST_SKIP() << "no user nobody, or no setpriv";
    for (QFileInfo f(Config().Editor); !f.isRoot(); f = QFileInfo(f.absolutePath()))
        if (!(f.permissions() & QFileDevice::ExeOther))
            GTEST_SKIP() << f.absoluteFilePath().toStdString() << " is closed to other users";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("HOME", home.path());
    environment.insert("USER", "nobody");
    environment.insert("LOGNAME", "nobody");
    std::vector<QString> owned { home.path() };
    if (const QString cookie = environment.value("XAUTHORITY"); !cookie.isEmpty()) {
        const QString copy = home.filePath(".Xauthority");
        ASSERT_TRUE(QFile::copy(cookie, copy));
        environment.insert("XAUTHORITY", copy);
        owned.push_back(copy);
    }
    for (const QString& path : owned)
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0) << path.toStdString();

    EditorProcess app;
    app.StartThrough(
        { setpriv, "--reuid=" + QString::number(nobody->pw_uid), "--regid=" + QString::number(nobody->pw_gid), "--clear-groups", "--" });
    ASSERT_TRUE(app.Start({}, "^Form1$", environment, true)) << app.Output().toStdString();
    ASSERT_TRUE(app.Await("the empty drawing panel", PanelEmpty));
    int status = -1;
    ASSERT_TRUE(app.Close(&status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(app.Output().toStdString(), "");
}

// Without the display's cookie the server refuses the editor; the editor
// says that, not that no server is there, and exits with status 2.
TEST(EditorLife, AStartWithoutTheDisplaysCookieSaysTheServerRefused)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value("XAUTHORITY").isEmpty())
        GTEST_SKIP() << "the display takes every client";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString empty = home.filePath("no-cookie");
    QFile(empty).open(QIODevice::WriteOnly);
    environment.insert("XAUTHORITY", empty);
    environment.insert("HOME", home.path());
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(Config().Editor, {});
    ASSERT_TRUE(app.waitForFinished(20000));
    const std::string said = app.readAll().toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 2) << said;
    EXPECT_NE(said.find("\"" + environment.value("DISPLAY").toStdString() + "\": its X server refused the connection"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("no X server answers"), std::string::npos) << said;
}

// ----- every way out keeps the work ---------------------------------------

// The editor's questions carry the program's name as their title.
const char* const Question = "^Curve editor$";

// Types a name into the file dialog of this title and takes it; the name
// box has the focus. A second Return takes the name if the first only
// closed a completion.
AssertionResult AnswerFileDialog(const char* title, const QString& path)
{
    const QString pattern = QString("^") + title + "$";
    const QString dialog = FindWindow(pattern);
    if (dialog.isEmpty())
        return AssertionFailure() << "no dialog \"" << title << "\" appeared";
    Keyboard::Type(dialog, path);
    Keyboard::Press(dialog, "Return");
    for (int i = 0; i < 50 && !FindWindow(pattern, 100ms).isEmpty(); ++i) {
        if (i == 10)
            Keyboard::Press(dialog, "Return");
        QThread::msleep(100);
    }
    if (!FindWindow(pattern, 100ms).isEmpty())
        return AssertionFailure() << "the dialog \"" << title << "\" did not close";
    return AssertionSuccess();
}

// Answers the question that is open with these keys and waits until it
// has closed.
AssertionResult AnswerQuestion(const QString& keys)
{
    const QString box = FindWindow(Question);
    if (box.isEmpty())
        return AssertionFailure() << "no question appeared";
    Keyboard::Press(box, keys);
    for (int i = 0; i < 50 && !FindWindow(Question, 100ms).isEmpty(); ++i)
        QThread::msleep(100);
    if (!FindWindow(Question, 100ms).isEmpty())
        return AssertionFailure() << "the question did not close on " << keys.toStdString();
    return AssertionSuccess();
}

QStringList RecoveryCopies(const EditorProcess& app)
{
    QStringList found;
    for (const QString& name : QDir(app.RecoveryFolder()).entryList({ "*.curves" }, QDir::Files))
        found << app.RecoveryFolder() + "/" + name;
    return found;
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Bz1 button: a new curve, and so a change.
void AddBezier(const EditorProcess& app) { Mouse::Click(app.ClientToScreen({ 38 + 15, 35 + 12 })); }

// Closing a changed drawing without a file asks; Cancel and Escape keep the
// window, Save asks for a name, and cancelling that keeps the window too.
TEST_F(EditorOnScreen, ClosingAChangedUntitledDrawingAsksAndSaveAsksForAName)
{
    const QString folder = QDir::temp().filePath("e2e-close-" + QString::number(QCoreApplication::applicationPid()));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/kept.curves";
    AddBezier(App);
    ASSERT_TRUE(App.Await("the new curve's red windows", [](const Shot& s) -> AssertionResult {
        return s.PanelPixels(Interior, Red).empty() ? AssertionFailure() << "no red window" : AssertionSuccess();
    }));

    ASSERT_TRUE(App.AskToClose());
    ASSERT_TRUE(AnswerQuestion("Escape"));
    QThread::msleep(500);
    EXPECT_TRUE(App.Running()) << "Cancel keeps the window";

    ASSERT_TRUE(App.AskToClose());
    ASSERT_TRUE(AnswerQuestion("Return"));
    const QString dialog = FindWindow("^Save drawing$");
    ASSERT_FALSE(dialog.isEmpty()) << "Save on an untitled drawing asks for a name";
    Keyboard::Press(dialog, "Escape");
    for (int i = 0; i < 50 && !FindWindow("^Save drawing$", 100ms).isEmpty(); ++i)
        QThread::msleep(100);
    QThread::msleep(500);
    EXPECT_TRUE(App.Running()) << "cancelling the save dialog keeps the window";

    ASSERT_TRUE(App.AskToClose());
    ASSERT_TRUE(AnswerQuestion("Return"));
    ASSERT_TRUE(AnswerFileDialog("Save drawing", path));
    int status = -1;
    ASSERT_TRUE(App.AwaitEnd(&status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Contents(path).startsWith("curve-drawing 1\nbezier 0 0 0 0 0 0\n")) << Contents(path).toStdString();
    QDir(folder).removeRecursively();
}

// SIGTERM, SIGHUP and SIGINT keep the unsaved drawing for recovery and end
// the program with 128 + the signal's number.
TEST(EditorLife, ATerminationSignalKeepsTheUnsavedDrawingAndEndsWith128PlusItsNumber)
{
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signal);
        Mouse::MoveTo({ 0, 0 });
        EditorProcess app;
        ASSERT_TRUE(app.Start());
        ASSERT_TRUE(app.Await("the empty drawing panel", PanelEmpty));
        AddBezier(app);
        ASSERT_TRUE(app.Await("the new curve's red windows", [](const Shot& s) -> AssertionResult {
            return s.PanelPixels(Interior, Red).empty() ? AssertionFailure() << "no red window" : AssertionSuccess();
        }));
        ::kill(pid_t(app.ProcessId()), signal);
        int status = -1;
        ASSERT_TRUE(app.AwaitEnd(&status));
        EXPECT_EQ(status, 128 + signal);
        const QStringList copies = RecoveryCopies(app);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(Contents(copies[0]), "curve-drawing 1\nbezier 0 0 0 0 0 0\nend 1\n");
    }
}

// Signals often come in twos or threes: a closed terminal, a service
// manager (SIGTERM, SIGCONT, SIGHUP), a second Ctrl+C. Sent back to back,
// the copy of the one taken first is still written whole and its status
// kept. Which one that is the kernel decides: signals pending together are
// delivered lowest number first, so SIGHUP may overtake a SIGTERM sent
// just before it.
TEST(EditorLife, SignalsBackToBackKeepTheCopyAndStatusOfTheOneTakenFirst)
{
    const std::vector<std::vector<int>> sequences
        = { { SIGTERM, SIGHUP }, { SIGTERM, SIGTERM }, { SIGINT, SIGINT }, { SIGTERM, SIGCONT, SIGHUP } };
    for (const auto& sent : sequences) {
        SCOPED_TRACE(::testing::PrintToString(sent));
        Mouse::MoveTo({ 0, 0 });
        EditorProcess app;
        ASSERT_TRUE(app.Start());
        ASSERT_TRUE(app.Await("the empty drawing panel", PanelEmpty));
        AddBezier(app);
        ASSERT_TRUE(app.Await("the new curve's red windows", [](const Shot& s) -> AssertionResult {
            return s.PanelPixels(Interior, Red).empty() ? AssertionFailure() << "no red window" : AssertionSuccess();
        }));
        for (const int signal : sent)
            ::kill(pid_t(app.ProcessId()), signal);
        int status = -1;
        ASSERT_TRUE(app.AwaitEnd(&status));
        std::vector<int> statuses;
        for (const int signal : sent)
            if (signal != SIGCONT)
                statuses.push_back(128 + signal);
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end()) << "status " << status;
        const QStringList copies = RecoveryCopies(app);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(Contents(copies[0]), "curve-drawing 1\nbezier 0 0 0 0 0 0\nend 1\n");
    }
}

// A drawing opened by a relative name in one folder and recovered in
// another is saved back to its own file by the first Ctrl+S, without
// asking whether another program changed it (none did), and a file of
// the same name in the second folder is left alone.
TEST(EditorLife, WorkRecoveredInAnotherFolderIsSavedToItsOwnFileUnasked)
{
    const QString root = QDir::temp().filePath("e2e-folders-" + QString::number(QCoreApplication::applicationPid()));
    QDir(root).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root + "/one") && QDir().mkpath(root + "/two"));
    const QByteArray line = "curve-drawing 1\nline 100 100 300 150\nend 1\n", other = "curve-drawing 1\nline 10 10 20 20\nend 1\n";
    auto spit = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    ASSERT_TRUE(spit(root + "/one/a.curves", line));
    ASSERT_TRUE(spit(root + "/two/a.curves", other));
    {
        QFile older(root + "/two/a.curves");
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        older.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }

    Mouse::MoveTo({ 0, 0 });
    EditorProcess app;
    app.StartIn(root + "/one");
    ASSERT_TRUE(app.Start({ "a.curves" }, "^a\\.curves - Form1$"));
    AddBezier(app);
    ASSERT_TRUE(app.Await("the new curve's red windows", [](const Shot& s) -> AssertionResult {
        return s.PanelPixels(Interior, Red).empty() ? AssertionFailure() << "no red window" : AssertionSuccess();
    }));
    ::kill(pid_t(app.ProcessId()), SIGTERM);
    int status = -1;
    ASSERT_TRUE(app.AwaitEnd(&status));
    EXPECT_EQ(status, 128 + SIGTERM);

    Mouse::MoveTo({ 0, 0 });
    app.StartIn(root + "/two");
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(AnswerQuestion("alt+r"));
    auto awaitTitle = [&](const QString& title) {
        for (int i = 0; i < 50 && WindowTitle(app.WindowId()) != title; ++i)
            QThread::msleep(100);
        return WindowTitle(app.WindowId()) == title;
    };
    ASSERT_TRUE(awaitTitle("a.curves* - Form1")) << WindowTitle(app.WindowId()).toStdString();
    Keyboard::Press(app.WindowId(), "ctrl+s");
    const bool saved = awaitTitle("a.curves - Form1");
    EXPECT_TRUE(FindWindow(Question, 500ms).isEmpty()) << "the file was not changed since the copy was made";
    ASSERT_TRUE(saved) << WindowTitle(app.WindowId()).toStdString();
    EXPECT_EQ(Contents(root + "/one/a.curves"), "curve-drawing 1\nline 100 100 300 150\nbezier 0 0 0 0 0 0\nend 2\n");
    EXPECT_EQ(Contents(root + "/two/a.curves"), other);
    app.Stop();
    QDir(root).removeRecursively();
}

// With no folder for its copies (a file stands where it should be), the
// editor says once in the window that it cannot keep one, not at every
// tick, and says so again on standard error when a signal ends it.
TEST(EditorLife, ACopyThatCannotBeKeptIsSaidOnceAndAgainOnTheWayOut)
{
    QTemporaryDir state;
    QFile blocker(state.path() + "/curve-editor");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CURVE_EDITOR_AUTOSAVE_MS", "300");
    environment.insert("XDG_STATE_HOME", state.path());
    Mouse::MoveTo({ 0, 0 });
    EditorProcess app;
    ASSERT_TRUE(app.Start({}, "^Form1$", environment, true));
    ASSERT_TRUE(app.Await("the empty drawing panel", PanelEmpty));
    AddBezier(app);
    ASSERT_FALSE(FindWindow(Question, 5s).isEmpty()) << "the failing copy is not said";
    ASSERT_TRUE(AnswerQuestion("Return"));
    EXPECT_TRUE(FindWindow(Question, 2s).isEmpty()) << "said again at a later tick";
    ::kill(pid_t(app.ProcessId()), SIGTERM);
    int status = -1;
    ASSERT_TRUE(app.AwaitEnd(&status));
    EXPECT_EQ(status, 128 + SIGTERM);
    const QString said = QString::fromUtf8(app.Output());
    EXPECT_TRUE(said.contains("could not be kept for recovery in " + state.path() + "/curve-editor: Not a directory"))
        << said.toStdString();
}

// What a signal kept, the next start offers once: Recover brings the drawing
// back, and after Discard nothing is asked again.
TEST_F(EditorOnScreen, TheNextStartOffersWhatASignalKeptAndRecoversIt)
{
    ASSERT_NO_FATAL_FAILURE(DragOutNewCurve());
    ::kill(pid_t(App.ProcessId()), SIGTERM);
    int status = -1;
    ASSERT_TRUE(App.AwaitEnd(&status));
    EXPECT_EQ(status, 143);

    Mouse::MoveTo({ 0, 0 });
    ASSERT_TRUE(App.Start());
    ASSERT_TRUE(AnswerQuestion("alt+r"));
    ASSERT_TRUE(App.Await("the recovered curve, its windows hidden", [&](const Shot& s) {
        return All([&] { return NoneOf(s, { { Red, "red" }, { Black, "black" } }); }, [&] { return CurveShown(s, Drawn); });
    }));
    // The recovered drawing is unsaved work of this session now: killed
    // outright, it is offered again.
    App.Stop();
    Mouse::MoveTo({ 0, 0 });
    ASSERT_TRUE(App.Start());
    ASSERT_TRUE(AnswerQuestion("alt+d"));
    EXPECT_TRUE(RecoveryCopies(App).isEmpty());
    App.Stop();
    ASSERT_TRUE(App.Start());
    EXPECT_TRUE(FindWindow(Question, 2s).isEmpty()) << "a discarded copy is not offered again";
}

// The periodic copy: never written while nothing changed, written soon
// after a change, so that even SIGKILL loses no more than its interval.
TEST(EditorLife, APeriodicCopySurvivesAKillAndAnUnchangedDrawingLeavesNoTrace)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CURVE_EDITOR_AUTOSAVE_MS", "300");
    Mouse::MoveTo({ 0, 0 });
    EditorProcess app;
    ASSERT_TRUE(app.Start({}, "^Form1$", environment));
    ASSERT_TRUE(app.Await("the empty drawing panel", PanelEmpty));
    QThread::msleep(1500);
    EXPECT_FALSE(QFileInfo::exists(app.RecoveryFolder())) << "a user who changes nothing meets none of it";

    AddBezier(app);
    QStringList copies;
    for (int i = 0; i < 50 && copies.isEmpty(); ++i) {
        QThread::msleep(100);
        copies = RecoveryCopies(app);
    }
    ASSERT_EQ(copies.size(), 1) << "no copy within 5 s of the change";
    app.Stop();
    EXPECT_EQ(Contents(copies[0]), "curve-drawing 1\nbezier 0 0 0 0 0 0\nend 1\n");

    ASSERT_TRUE(app.Start({}, "^Form1$", environment));
    ASSERT_TRUE(AnswerQuestion("alt+l"));
    EXPECT_EQ(RecoveryCopies(app).size(), 1) << "Later keeps it";
    int status = -1;
    ASSERT_TRUE(app.Close(&status)) << "nothing changed in this session: it closes without a question";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RecoveryCopies(app).size(), 1);
}

// Opening a drawing of the format's 10,000 curves takes more than a second:
// its dialog appears, a close of the main window meanwhile is refused, and
// Cancel leaves the drawing that was open, with its title and its pixels;
// at start-up it leaves the empty drawing.
TEST(EditorLife, CancelWhileOpeningTenThousandCurvesKeepsTheDrawingThatWasOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath("small.curves");
    const QString big = dir.filePath("big.curves");
    {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("curve-drawing 1\nline 100 100 300 150\nend 1\n");
    }
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("curve-drawing 1\n");
        for (int i = 0; i < 10000; ++i) {
            QByteArray line = "bezier";
            for (int k = 0; k < 6; ++k)
                line += " " + QByteArray::number((i * 37 + k * 101) % 480);
            file.write(line + "\n");
        }
        file.write("end 10000\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(name)));
        environment.insert(name, dir.filePath(name));
    }
    // Finds the dialog and presses its Cancel button, at the bottom right of
    // the dialog, with the pointer; true once the dialog has gone.
    auto cancel = [](EditorProcess& app) -> AssertionResult {
        const QString dialog = FindWindow("^Opening$", 20s);
        if (dialog.isEmpty())
            return AssertionFailure() << "no dialog \"Opening\" appeared";
        if (auto asked = app.AskToClose(); !asked)
            return asked;
        QRect at;
        for (const QByteArray& line : e2e::Run("xdotool", { "getwindowgeometry", "--shell", dialog }).split('\n')) {
            const int value = line.mid(line.indexOf('=') + 1).toInt();
            if (line.startsWith("X="))
                at.moveLeft(value);
            else if (line.startsWith("Y="))
                at.moveTop(value);
            else if (line.startsWith("WIDTH="))
                at.setWidth(value);
            else if (line.startsWith("HEIGHT="))
                at.setHeight(value);
        }
        if (at.isEmpty())
            return AssertionFailure() << "the dialog has no size";
        const int scale = Config().Scale;
        Mouse::Click(at.bottomRight() - QPoint(50, 25) * scale);
        for (int i = 0; i < 100 && !FindWindow("^Opening$", 100ms).isEmpty(); ++i)
            QThread::msleep(100);
        if (!FindWindow("^Opening$", 100ms).isEmpty())
            return AssertionFailure() << "the dialog stayed after a click on Cancel";
        if (!app.Running())
            return AssertionFailure() << "the program ended";
        return AssertionSuccess();
    };

    Mouse::MoveTo({ 0, 0 });
    EditorProcess app;
    ASSERT_TRUE(app.Start({ small }, "^small\\.curves - Form1$", environment));
    auto lineShown = [](const Shot& s) -> AssertionResult {
        if (s.PanelPixels(Interior, Lime).empty())
            return AssertionFailure() << "no lime line on the panel";
        return NoneOf(s, { { Red, "red" } });
    };
    Shot before;
    ASSERT_TRUE(app.Await("the line of the small drawing", lineShown, &before));
    Keyboard::Press(app.WindowId(), "ctrl+o");
    ASSERT_TRUE(AnswerFileDialog("Open drawing", big));
    ASSERT_TRUE(cancel(app));
    EXPECT_EQ(WindowTitle(app.WindowId()), "small.curves - Form1");
    ASSERT_TRUE(app.Await("the small drawing as it was", [&](const Shot& s) -> AssertionResult {
        for (int y = Interior.top(); y <= Interior.bottom(); ++y)
            for (int x = Interior.left(); x <= Interior.right(); ++x)
                if (s.PanelAt({ x, y }) != before.PanelAt({ x, y }))
                    return AssertionFailure() << "panel pixel " << Str({ x, y }) << " changed";
        return AssertionSuccess();
    }));
    app.Stop();

    Mouse::MoveTo({ 0, 0 });
    EditorProcess started;
    ASSERT_TRUE(started.Start({ big }, "^Form1$", environment));
    ASSERT_TRUE(cancel(started));
    EXPECT_EQ(WindowTitle(started.WindowId()), "Form1");
    EXPECT_TRUE(started.Await("the empty drawing panel", PanelEmpty));
    started.Stop();

    // A termination signal while the dialog is up cancels the open first:
    // the copy kept is the drawing that was open, with its unsaved curve.
    Mouse::MoveTo({ 0, 0 });
    EditorProcess signalled;
    environment.remove("XDG_STATE_HOME");
    ASSERT_TRUE(signalled.Start({ small }, "^small\\.curves - Form1$", environment));
    ASSERT_TRUE(signalled.Await("the line of the small drawing", lineShown));
    AddBezier(signalled);
    ASSERT_TRUE(signalled.Await("the new curve's red windows", [](const Shot& s) -> AssertionResult {
        return s.PanelPixels(Interior, Red).empty() ? AssertionFailure() << "no red window" : AssertionSuccess();
    }));
    Keyboard::Press(signalled.WindowId(), "ctrl+o");
    ASSERT_TRUE(AnswerQuestion("alt+d"));
    ASSERT_TRUE(AnswerFileDialog("Open drawing", big));
    ASSERT_FALSE(FindWindow("^Opening$", 20s).isEmpty());
    ::kill(pid_t(signalled.ProcessId()), SIGTERM);
    int status = -1;
    ASSERT_TRUE(signalled.AwaitEnd(&status));
    EXPECT_EQ(status, 128 + SIGTERM);
    const QStringList copies = RecoveryCopies(signalled);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(Contents(copies[0]), "curve-drawing 1\nline 100 100 300 150\nbezier 0 0 0 0 0 0\nend 2\n");
}

// Under a tight limit of address space, opening a large drawing with Ctrl+O
// runs out of memory: the program says so and runs on with its drawing.
TEST(EditorLife, RunningOutOfMemoryWhileOpeningKeepsTheProgramAndItsDrawing)
{
    // On the reference widgets every window is a Qt widget of its own, and
    // Qt does not survive failing to make one.
    if (qEnvironmentVariable("CURVE_EDITOR_WINDOWS") == "widgets")
        GTEST_SKIP() << "the reference widgets end the program when Qt runs out of memory";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("large.curves");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("curve-drawing 1\n");
        for (int i = 0; i < 2000; ++i) {
            QByteArray line = "bezier";
            for (int k = 0; k < 18; ++k)
                line += " " + QByteArray::number((i * 37 + k * 101) % 690);
            file.write(line + "\n");
        }
        file.write("end 2000\n");
    }
    Mouse::MoveTo({ 0, 0 });
    EditorProcess app;
    app.StartThrough({ "sh", "-c", "ulimit -v 500000 && exec \"$0\" \"$@\"" });
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.Await("the empty drawing panel", PanelEmpty));
    Keyboard::Press(app.WindowId(), "ctrl+o");
    ASSERT_TRUE(AnswerFileDialog("Open drawing", path));
    // Either the drawing opened within the limit, or the program said it
    // ran out of memory; in both cases it still runs.
    QString title;
    for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(app.Running()) << "the program ended while opening";
        if (!FindWindow(Question, 100ms).isEmpty() || (title = WindowTitle(app.WindowId())) == "large.curves - Form1")
            break;
        QThread::msleep(100);
    }
    if (title != "large.curves - Form1") {
        ASSERT_TRUE(AnswerQuestion("Return"));
        EXPECT_EQ(WindowTitle(app.WindowId()), "Form1") << "the drawing before the open is still the one in use";
    }
    QThread::msleep(1000);
    EXPECT_TRUE(app.Running());
    app.Stop();

    // Named at start-up, under limits where the start used to abort: the
    // program opens its window and either shows the drawing or says it ran
    // out of memory, and runs on.
    for (const char* limit : { "440000", "500000" }) {
        SCOPED_TRACE(limit);
        EditorProcess started;
        started.StartThrough({ "sh", "-c", QString("ulimit -v ") + limit + " && exec \"$0\" \"$@\"" });
        ASSERT_TRUE(started.Start({ path }, "Form1$", QProcessEnvironment::systemEnvironment(), true));
        bool told = false;
        for (int i = 0; i < 300 && !told && WindowTitle(started.WindowId()) != "large.curves - Form1"; ++i) {
            ASSERT_TRUE(started.Running()) << started.Output().toStdString();
            told = !FindWindow(Question, 100ms).isEmpty();
        }
        if (told) {
            ASSERT_TRUE(AnswerQuestion("Return"));
        }
        QThread::msleep(500);
        EXPECT_TRUE(started.Running()) << started.Output().toStdString();
    }
}

// A program that takes the clipboard and never answers a request for it,
// as a hung one does: a connection of its own that owns CLIPBOARD and never
// reads its events.
class SilentClipboardOwner {
public:
    SilentClipboardOwner()
    {
        Connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(Connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
        const xcb_window_t window = xcb_generate_id(Connection);
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            screen->root_visual, 0, nullptr);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, 9, "CLIPBOARD"), nullptr);
        if (!atom)
            return;
        xcb_set_selection_owner(Connection, window, atom->atom, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(Connection, xcb_get_selection_owner(Connection, atom->atom), nullptr);
        Owns = owner && owner->owner == window;
        std::free(owner);
        std::free(atom);
    }
    ~SilentClipboardOwner() { xcb_disconnect(Connection); }
    bool Owns = false;

private:
    xcb_connection_t* Connection = nullptr;
};

// Ctrl+V while the clipboard's holder never answers: the window waits about
// two seconds in all, not five for each of four reads; it goes on answering
// meanwhile (the wait's dialog comes up after a second), then says that the
// clipboard did not answer and runs on. A termination signal during the
// wait ends the program at once, with the drawing kept.
TEST(EditorLife, AClipboardThatNeverAnswersCostsAboutTwoSecondsAndASignalEndsTheWait)
{
    SilentClipboardOwner owner;
    ASSERT_TRUE(owner.Owns);
    Mouse::MoveTo({ 0, 0 });
    EditorProcess app;
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.Await("the empty drawing panel", PanelEmpty));
    QElapsedTimer waited;
    Keyboard::Press(app.WindowId(), "ctrl+v");
    waited.start();
    EXPECT_FALSE(FindWindow("^Pasting$", 3s).isEmpty()) << "the window showed nothing while it waited";
    ASSERT_FALSE(FindWindow(Question, 5s).isEmpty()) << "no message after the wait";
    EXPECT_LT(waited.elapsed(), 6000);
    EXPECT_GT(waited.elapsed(), 1500);
    ASSERT_TRUE(AnswerQuestion("Return"));
    EXPECT_TRUE(app.Running());
    app.Stop();

    Mouse::MoveTo({ 0, 0 });
    EditorProcess signalled;
    ASSERT_TRUE(signalled.Start());
    ASSERT_TRUE(signalled.Await("the empty drawing panel", PanelEmpty));
    AddBezier(signalled);
    ASSERT_TRUE(signalled.Await("the new curve's red windows", [](const Shot& s) -> AssertionResult {
        return s.PanelPixels(Interior, Red).empty() ? AssertionFailure() << "no red window" : AssertionSuccess();
    }));
    Keyboard::Press(signalled.WindowId(), "ctrl+v");
    QThread::msleep(400);
    waited.restart();
    ::kill(pid_t(signalled.ProcessId()), SIGTERM);
    int status = -1;
    ASSERT_TRUE(signalled.AwaitEnd(&status));
    EXPECT_LT(waited.elapsed(), 1000);
    EXPECT_EQ(status, 128 + SIGTERM);
    const QStringList copies = RecoveryCopies(signalled);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(Contents(copies[0]), "curve-drawing 1\nbezier 0 0 0 0 0 0\nend 1\n");
}

} // namespace
