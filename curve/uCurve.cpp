/*
 * Sets up, draws and frees one curve. Each constructor settles the kind and, for a chain, the
 * point count before InitStorage sizes the arrays, key lists and point windows from that count.
 * Draw then puts the same shape on two surfaces: thin on the panel's window and thick on the hit
 * bitmap. The frame goes to the panel alone. DrawFrame and DrawPolygon use whatever pen Draw has
 * set on the panel canvas.
 */
#include "curve/uCurve.h"

#include "handles/uPointerForm.h"

#include <algorithm>

_Curve::_Curve(TPanel* Panel, BYTE Kind)
    : TShape(nullptr)
{
    this->Panel = Panel;
    this->Kind = Kind;
    InitStorage();
    CreateHandles();
}

_Curve::_Curve(TPanel* Panel, int Count, bool BySegments)
    : TShape(nullptr)
{
    this->Panel = Panel;
    Kind = 2;
    // Two segments give 6 points, while a plain count of 2 stays 2. A negative count becomes 0, so
    // the arrays are never sized below zero.
    PointCount = std::max(0, BySegments ? 3 * Count : Count);
    InitStorage();
    CreateHandles();
}

void _Curve::InitStorage()
{
    PointWindows = new TStringList;
    XKeys = new TStringList;
    YKeys = new TStringList;
    // Lines and arcs have fixed counts, set here before the arrays are allocated; another kind
    // keeps the count it came with.
    if (Kind == 0)
        PointCount = 2;
    else if (Kind == 1)
        PointCount = 4;
    Points = new TPoint[PointCount]();
    SavedPoints = new TPoint[PointCount]();
    WorkPoints = new TPoint[PointCount]();
    CreatePointWindows(PointCount);
    for (int i = 0; i < PointCount; ++i) {
        XKeys->Add("0");
        YKeys->Add("0");
    }
    Box = TRect(0, 0, 0, 0);
    PanelDC = GetWindowDC(Panel->Handle);
    PanelCanvas = new TCanvas;
    PanelCanvas->Handle = PanelDC;
    HitBitmap = new TBitmap;
    HitBitmap->PixelFormat = pf24bit;
    // Only a starting size: Draw fits the bitmap to the client area on each call.
    HitBitmap->Width = Panel->Width;
    HitBitmap->Height = Panel->Height;
}

_Curve::~_Curve()
{
    // Deleting entry 0 moves the rest down, so index 0 is the next window until the list is empty.
    while (PointWindows->Count > 0) {
        delete static_cast<TPointerForm*>(PointWindows->Objects[0]);
        PointWindows->Delete(0);
    }
    delete PointWindows;
    for (TPointerForm*& h : Handles) {
        delete h;
        h = nullptr;
    }
    delete XKeys;
    delete YKeys;
    delete[] Points;
    delete[] SavedPoints;
    delete[] WorkPoints;
    // The canvas draws through PanelDC, so it goes before the DC is released. The release needs
    // Panel's handle, so the panel must outlive the curve.
    delete PanelCanvas;
    ReleaseDC(Panel->Handle, PanelDC);
    delete HitBitmap;
}

void _Curve::Draw()
{
    TRect client;
    ::GetClientRect(Panel->Handle, &client);
    PanelCanvas->Pen->Color = clLime;
    PanelCanvas->Pen->Style = psSolid;
    PanelCanvas->Pen->Width = 1;
    // The hit bitmap follows the panel, so that every pixel of the curve
    // that the panel shows can be pressed on.
    HitBitmap->Width = client.Right - client.Left;
    HitBitmap->Height = client.Bottom - client.Top;
    TCanvas* hit = HitBitmap->Canvas;
    hit->Brush->Color = clBlack;
    // Wipes the previous shape, leaving lime only where the curve now runs.
    hit->FillRect(client);
    hit->Pen->Color = clLime;
    hit->Pen->Style = psSolid;
    hit->Pen->Width = 4;
    switch (Kind) {
    case 0:
        PanelCanvas->Pen->Mode = pmCopy;
        PanelCanvas->MoveTo(Points[0].x, Points[0].y);
        PanelCanvas->LineTo(Points[1].x, Points[1].y);
        hit->MoveTo(Points[0].x, Points[0].y);
        hit->LineTo(Points[1].x, Points[1].y);
        break;
    case 1:
        PanelCanvas->Pen->Mode = pmCopy;
        PanelCanvas->MoveTo(Points[0].x, Points[0].y);
        for (TCanvas* c : { PanelCanvas, hit })
            c->Arc(Points[0].x, Points[0].y, Points[1].x, Points[1].y, Points[2].x, Points[2].y, Points[3].x, Points[3].y);
        break;
    case 2: {
        PanelCanvas->Pen->Mode = pmCopy;
        // Only whole segments are drawn: a chain of points that is not a
        // multiple of three ends at its last complete segment.
        const int whole = PointCount - PointCount % 3;
        // An empty chain has no Points[0] to start from.
        if (PointCount < 1)
            break;
        // Points[0] is both the start and the first control point, so each three points make one
        // cubic. With 8 points, whole is 6 and two segments are drawn.
        for (TCanvas* c : { PanelCanvas, hit }) {
            c->MoveTo(Points[0].x, Points[0].y);
            if (whole > 0)
                c->PolyBezierTo(Points, whole);
        }
        break;
    }
    default:
        break;
    }
    if (HandlesShown) {
        if (ActiveHandle == 8) {
            PanelCanvas->Pen->Mode = pmCopy;
            PanelCanvas->Pen->Color = clWhite;
            PanelCanvas->Pen->Style = psDashDotDot;
            PanelCanvas->Pen->Width = 1;
            DrawPolygon(Quad, 4);
        }
        // This mode stays on the canvas after Draw returns, which is why each kind above sets
        // pmCopy before drawing.
        PanelCanvas->Pen->Mode = pmMask;
        PanelCanvas->Pen->Color = clBlack;
        PanelCanvas->Pen->Style = psDashDot;
        PanelCanvas->Pen->Width = 1;
        DrawFrame(Box);
    }
    if (PointsShown)
        ShowPointWindows(true);
}

void _Curve::DrawSegment(TPoint From, TPoint To)
{
    PanelCanvas->PenPos = From;
    PanelCanvas->LineTo(To.x, To.y);
}

void _Curve::DrawFrame(TRect R)
{
    // Insets the frame by the pen width: a box from (10, 20) to (110, 80) with pen 1 gets corners
    // (11, 21) and (109, 79).
    const int w = PanelCanvas->Pen->Width;
    const TPoint a(R.Left + w, R.Top + w), b(R.Right - w, R.Top + w), c(R.Right - w, R.Bottom - w), d(R.Left + w, R.Bottom - w);
    DrawSegment(a, b);
    DrawSegment(b, c);
    DrawSegment(c, d);
    DrawSegment(d, a);
}

void _Curve::DrawPolygon(const TPoint* Points, int Count)
{
    if (Count < 1)
        return;
    PanelCanvas->MoveTo(Points[0].x, Points[0].y);
    // Four points give three sides here, and the line after the loop closes the fourth.
    for (int i = 0; i < Count - 1; ++i)
        DrawSegment(Points[i], Points[i + 1]);
    DrawSegment(Points[Count - 1], Points[0]);
}
