#include "curve/uCurve.h"

#include <cstdio>

namespace {

// "%05d" of c + 1000: five digits, and so text order, for -1000 to 98 999.
std::string Key(LONG c)
{
    char text[32];
    std::snprintf(text, sizeof text, "%05lld", static_cast<long long>(c) + 1000);
    return text;
}

// Read back in 64 bits: keys of coordinates near the top of the range do not
// fit an int.
LONG Value(const std::string& key) { return static_cast<LONG>(std::stoll(key) - 1000); }

// Keys compared by the numbers they hold: inside the five-digit range this
// is their text order, and outside it the extremes stay the true ones.
int CompareKeys(TStringList* list, int a, int b)
{
    const long long x = std::stoll(list->Strings[a]), y = std::stoll(list->Strings[b]);
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

void _Curve::ComputeExtents(const TPoint* Points, int Count, TPoint& MaxCorner, TPoint& MinCorner)
{
    XKeys->Clear();
    YKeys->Clear();
    for (int i = 0; i < Count; ++i) {
        XKeys->Add(Key(Points[i].x));
        YKeys->Add(Key(Points[i].y));
    }
    XKeys->CustomSort(CompareKeys);
    YKeys->CustomSort(CompareKeys);
    MaxCorner = TPoint(Value(XKeys->Strings[XKeys->Count - 1]), Value(YKeys->Strings[YKeys->Count - 1]));
    MinCorner = TPoint(Value(XKeys->Strings[0]), Value(YKeys->Strings[0]));
}

void _Curve::SetPoint(int Index, TPoint P)
{
    Points[Index] = P;
    TPoint maxCorner, minCorner;
    ComputeExtents(Points, PointCount, maxCorner, minCorner);
    Box = TRect(minCorner.x, minCorner.y, maxCorner.x, maxCorner.y);
    InflateRect(&Box, Margin, Margin);
    LayoutHandles();
}

TPoint _Curve::GetSavedPoint(int Index) { return SavedPoints[Index]; }

TRect _Curve::QuadExtents(const TPoint* Points)
{
    TPoint maxCorner, minCorner;
    ComputeExtents(Points, 4, maxCorner, minCorner);
    return TRect(minCorner.x, minCorner.y, maxCorner.x, maxCorner.y);
}
