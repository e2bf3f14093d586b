#pragma once

// One curve on the drawing panel: its control points, the windows that show
// them, its nine transform handles, its bounding box, and its drawing on the
// panel and on a hit bitmap of its own.

#include "platform/vcl.h"
#include "platform/winapi.h"

#include <string>

class TPointerForm;

class _Curve : public TShape {
public:
    TBitmap* HitBitmap = nullptr;
    HDC PanelDC = nullptr;
    TCanvas* PanelCanvas = nullptr;
    TStringList* PointWindows = nullptr;
    TStringList* XKeys = nullptr;
    TStringList* YKeys = nullptr;
    TPanel* Panel = nullptr;
    BYTE Kind = 0;
    int PointCount = 0;
    int Margin = 0;
    TPoint* Points = nullptr;
    TPoint* SavedPoints = nullptr;
    TPoint* WorkPoints = nullptr;
    TPoint Quad[4];
    TPointerForm* Handles[9] = {};
    BYTE ActiveHandle = 255;
    bool HandlesShown = false;
    bool PointsShown = false;
    TRect Box;
    TRect SavedBox;
    // The frame as it was drawn at the button-down, so that a gesture can
    // be taken back with the look it started from.
    TPoint SavedQuad[4];
    BYTE SavedActiveHandle = 255;
    // The shown flags at the button-down: the press itself shows and hides
    // the windows, and a gesture taken back restores them too.
    bool SavedPointsShown = false;
    bool SavedHandlesShown = false;

    // A line (Kind 0) or an arc (Kind 1).
    _Curve(TPanel* Panel, BYTE Kind);
    // A chain of cubic Bezier segments: Count segments when BySegments,
    // else Count points.
    _Curve(TPanel* Panel, int Count, bool BySegments);
    ~_Curve() override;

    // Storage and drawing.
    void InitStorage();
    void Draw();
    void DrawSegment(TPoint From, TPoint To);
    void DrawFrame(TRect R);
    void DrawPolygon(const TPoint* Points, int Count);

    // Control-point windows.
    void CreatePointWindows(int n);
    void PlacePointWindow(const std::string& Key);
    void ShowPointWindows(bool Show);
    void Snapshot();
    TPointerForm* PointWindow(int i);
    int PointIndexOf(HWND Window);

    // Transform handles.
    void CreateHandles();
    void ShowHandles(bool Value);
    int HandleIndexOf(HWND Wnd);
    void LayoutHandles();

    // Extents and bounding box.
    void ComputeExtents(const TPoint* Points, int Count, TPoint& MaxCorner, TPoint& MinCorner);
    void SetPoint(int Index, TPoint P);
    TPoint GetSavedPoint(int Index);
    TRect QuadExtents(const TPoint* Points);

    // One step of a transform-handle drag.
    void DragHandle(HWND Window, TPoint Current, TPoint Down);
};

// The tag of the next control-point window, for the whole process.
extern int NextPointTag;

// Where each transform handle stands on the box, by handle number (0 top,
// 1 bottom, 2 left, 3 right, 4 top-left, 5 top-right, 6 bottom-left,
// 7 bottom-right, 8 centre), one value per axis: -1 the low edge (left or
// top), 1 the high edge (right or bottom), 0 the middle. A handle on an edge
// moves that edge when it is dragged.
struct THandleEdges {
    int X;
    int Y;
};
extern const THandleEdges HandleEdges[9];

// Centres a control-point window on a point of the panel by its glyph box:
// Left = x - width / 2, then Top = y - height / 2, each halving toward zero
// and stopping at the edge of the coordinate range.
void CentreOnPoint(TPointerForm* Window, TPoint P);
