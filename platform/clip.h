#pragma once

// Cutting a straight segment to a box, shared by the rasteriser and the SVG
// writer so that both keep the same part of a line that runs far outside.
// Plain C++: the document model uses it without the layer's windows.

#include <algorithm>

namespace clip {

// Liang–Barsky: moves the ends of the segment (ax, ay)–(bx, by) to the part
// inside the box, edges included; false when no part lies inside it.
template <typename Real> bool SegmentToBox(Real& ax, Real& ay, Real& bx, Real& by, Real left, Real top, Real right, Real bottom)
{
    Real t0 = 0, t1 = 1;
    const Real dx = bx - ax, dy = by - ay;
    const Real p[4] = { -dx, dx, -dy, dy };
    const Real q[4] = { ax - left, right - ax, ay - top, bottom - ay };
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const Real t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const Real x = ax, y = ay;
    ax = x + t0 * dx;
    ay = y + t0 * dy;
    bx = x + t1 * dx;
    by = y + t1 * dy;
    return true;
}

} // namespace clip
