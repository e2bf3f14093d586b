#include "curve/uCurve.h"

#include "geometry/Urgn.h"
#include "handles/uPointerForm.h"

namespace {

// The factor that turns the saved extent into the current one; an axis whose
// saved extent is empty stays unscaled rather than dividing by zero.
float Factor(long long current, long long saved)
{
    if (saved == 0)
        return 1.0f;
    return static_cast<float>(static_cast<long double>(current) / static_cast<long double>(saved));
}

} // namespace

void _Curve::DragHandle(HWND Window, TPoint Current, TPoint Down)
{
    ActiveHandle = static_cast<BYTE>(HandleIndexOf(Window));
    if (ActiveHandle == 255)
        return;
    const int k = ActiveHandle;
    TPointerForm* h = Handles[k];
    const TRect S = SavedBox;
    // Sums are formed in 64 bits and saturate at the edge of the coordinate
    // range.
    using L = long long;
    const L dx = static_cast<L>(Current.x) - Down.x;
    const L dy = static_cast<L>(Current.y) - Down.y;

    // From the box that the previous step left: this step's edge counts
    // from the next step on.
    const float fy = Factor(static_cast<L>(Box.Bottom) - Box.Top, static_cast<L>(S.Bottom) - S.Top);
    const float fx = Factor(static_cast<L>(Box.Right) - Box.Left, static_cast<L>(S.Right) - S.Left);

    for (int i = 0; i < PointCount; ++i)
        WorkPoints[i] = SavedPoints[i];

    if (k <= 7) {
        OffsetPoints(
            WorkPoints, PointCount, TPoint(SaturateCoordinate(-static_cast<L>(S.Left)), SaturateCoordinate(-static_cast<L>(S.Top))));
        ScalePoints(WorkPoints, PointCount, fx, fy);
        const bool top = HandleEdges[k].Y < 0;
        const bool bottom = HandleEdges[k].Y > 0;
        const bool left = HandleEdges[k].X < 0;
        const bool right = HandleEdges[k].X > 0;
        if (top)
            Box.Top = SaturateCoordinate(h->SavedTop + dy);
        if (bottom)
            Box.Bottom = SaturateCoordinate(h->SavedTop + dy);
        if (left)
            Box.Left = SaturateCoordinate(h->SavedLeft + dx);
        if (right)
            Box.Right = SaturateCoordinate(h->SavedLeft + dx);
        for (int i = 0; i < PointCount; ++i) {
            const TPoint w = WorkPoints[i];
            // Points keep their scaled distance from the edge that stays.
            L x, y;
            if (left)
                x = static_cast<L>(w.x) + S.Left + dx;
            else if (right)
                x = static_cast<L>(w.x) + S.Right + dx - (static_cast<L>(Box.Right) - Box.Left);
            else
                x = static_cast<L>(w.x) + S.Left;
            if (top)
                y = static_cast<L>(w.y) + S.Top + dy;
            else if (bottom)
                y = static_cast<L>(w.y) + S.Bottom + dy - (static_cast<L>(Box.Bottom) - Box.Top);
            else
                y = static_cast<L>(w.y) + S.Top;
            Points[i] = TPoint(SaturateCoordinate(x), SaturateCoordinate(y));
            CentreOnPoint(PointWindow(i), Points[i]);
        }
    } else {
        // The centre handle turns the saved box and points about the saved
        // box's centre, one degree per pixel to the right.
        Quad[0] = TPoint(S.Left, S.Top);
        Quad[1] = TPoint(S.Right, S.Top);
        Quad[2] = TPoint(S.Right, S.Bottom);
        Quad[3] = TPoint(S.Left, S.Bottom);
        const TPoint c(SaturateCoordinate(S.Left + (static_cast<L>(S.Right) - S.Left) / 2),
            SaturateCoordinate(S.Top + (static_cast<L>(S.Bottom) - S.Top) / 2));
        RotatePoints(Quad, 4, c, static_cast<double>(dx));
        Box = QuadExtents(Quad);
        RotatePoints(WorkPoints, PointCount, c, static_cast<double>(dx));
        for (int i = 0; i < PointCount; ++i) {
            Points[i] = WorkPoints[i];
            CentreOnPoint(PointWindow(i), Points[i]);
        }
    }
    LayoutHandles();
}
