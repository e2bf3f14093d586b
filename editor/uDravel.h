#pragma once

// The editor: the ordered list of curves on the drawing panel, the commands
// behind the buttons, the application-wide mouse hook and the drags.

#include "platform/vcl.h"
#include "platform/winapi.h"

#include "editor/CurveState.h"

#include <unordered_map>

class _Curve;

using TPixelEvent = TMethod<void(TColor, TPoint)>;
// A change the editor's own gestures and buttons made to curve Index: a
// gesture that moved its points (Before and After), a curve added (After
// alone) or a curve about to be deleted (Before alone).
using TCurveChangeEvent = TMethod<void(int Index, const TCurveState* Before, const TCurveState* After)>;

// What a left-button drag moves. The numbers are the hook's state values.
enum TDragMode : BYTE {
    dmNothing = 0,
    dmPoint = 1,
    dmHandle = 2,
    dmCurve = 3,
};

// The hook's state between messages. Before the first message LastX and
// LastY are unset; the first call sets them to -11 and -9.
struct THookState {
    bool Started = false;
    TDragMode DragMode = dmNothing;
    int LastX = 0;
    int LastY = 0;
    int DownX = 0;
    int DownY = 0;
};

class _Dravel : public TWinControl {
public:
    HDC PanelDC = nullptr;
    TCanvas* PanelCanvas = nullptr;
    TPanel* Panel = nullptr;
    TStringList* Curves = nullptr;
    int HitCurve = -1;
    int HitPoint = -1;
    BYTE HitHandle = 255;
    TPixelEvent OnPixel;

    explicit _Dravel(TPanel* Panel);
    ~_Dravel() override;

    void AddCurve(BYTE Kind);
    void AddBezier(int Segments);
    void DeleteFirstCurve();
    void RedrawAll(TStringList* List);
    // Draws the curves again without the frames and turn marks of the
    // selected ones, for an image of the drawing alone; true when there
    // were any, and the next RedrawAll shows them again.
    bool RedrawWithoutMarks();
    int FindPointWindow(HWND Window, int& PointIndex, BYTE& HandleIndex);
    int FindCurveAtPixel(TColor Colour, TPoint Pos);
    void SetOnPixel(TPixelEvent Handler);
    // A panel that changes size (the window resized or maximised) shows
    // every curve again, and each hit bitmap takes the panel's new size.
    void PanelResized(TObject* Sender);

    // The mouse hook, installed as the application's OnMessage, and what
    // it keeps from one message to the next.
    void AppMessage(TMsg& Msg, bool& Handled);
    THookState Hook;

    // One step of a drag, from screen positions.
    void DragCurve(int CurveIndex, TPoint Current, TPoint Down);
    void DragPoint(int CurveIndex, int PointIndex, TPoint Pos);

    // The curve at a list index; the list refuses an index outside it.
    _Curve* CurveAt(int Index) const;
    // Deletes the curve at a list index, then its entry: the curves after
    // it move down by one.
    void DeleteCurve(int Index);
    // A curve's windows: its point windows in point order, then its handles.
    static std::vector<HWND> WindowHandlesOf(const _Curve& Curve);
    // Ends a drag: the state of a left-button release.
    void ResetHitState();

    // The drawing as the file keeps it.
    std::vector<TCurveRecord> Records() const;
    TCurveRecord RecordOf(int Index) const;

    // What an editing session sees of the editor (uDravel_State.cpp). A
    // curve as a step keeps it, and putting it back exactly as it was: its
    // points, frame and windows, and its windows' places in the pile.
    TCurveState CurveState(int Index) const;
    void PutCurveState(int Index, const TCurveState& State);
    // A curve of the record's kind made by the editor's own command, moved
    // to its list place; the change is not told, as the one who asked
    // keeps its own account of it.
    void InsertCurve(int Index, const TCurveRecord& Record);
    // Each window centred on its point, as loading puts a curve.
    void SetCurvePoints(int Index, const std::vector<TPoint>& Points);
    // Deletes the curves from the list index First on, the last first.
    void DropCurvesFrom(int First);
    // Moves the curve's points and point windows from the snapshot, without
    // drawing: the part of a curve drag that the arrow keys share.
    void OffsetFromSnapshot(int CurveIndex, long long dx, long long dy);
    // Told of each change a gesture or a button made; a gesture is told at
    // its release, once, when it moved points.
    TCurveChangeEvent OnCurveChange;
    // True while a drag is under way that has moved points since its
    // button-down: it is told only at the release.
    bool GestureChangedDrawing() const;
    // True while the left button holds a drag: a step taken back or a
    // command then would pull curves from under it.
    bool Dragging() const;
    // Ends a drag as its release would: a window that opens during it (a
    // dialog or a question) takes the release, which the hook never sees.
    void EndGesture();

private:
    // Keeps where the pressed curve's windows stood before the press
    // raises them, for the state a gesture started from.
    void SnapshotPile(int CurveIndex);
    std::vector<TPilePlace> PressPile;
    // Tells the gesture that a left-button release ends, an Add and a
    // Delete.
    void GestureEnded();
    void CurveAdded();
    void CurveDeleting(int Index);
    // Set while InsertCurve makes a curve.
    bool Quiet = false;
    // As the curve is now, or as its snapshot at the button-down kept it.
    static TCurveFrame FrameOf(const _Curve& Curve, bool AtSnapshot = false);
    static TCurveWindows WindowsOf(const _Curve& Curve, bool AtSnapshot = false);
    void RestoreCurve(int Index, const std::vector<TPoint>& Points, const TCurveFrame& Frame, const TCurveWindows& Windows);
    // Where the curve's windows stand in the panel's pile, and putting them
    // back there.
    std::vector<TPilePlace> PileOf(const _Curve& Curve) const;
    void RestorePile(int Index, const std::vector<TPilePlace>& Pile);
    // The curve as a step keeps it; with AtSnapshot, as the button-down
    // left it, with the pile the press found.
    TCurveState StateOf(int Index, bool AtSnapshot = false) const;
    // Where each window of a listed curve belongs, so that a press finds
    // its curve without asking every curve about every window: the curve
    // and the window's point number (or -1) and handle number (or 255). A
    // curve makes all its windows when it is made and keeps them to the
    // end, so the table changes only as curves join and leave the list.
    struct TWindowOwner {
        const _Curve* Curve = nullptr;
        int Point = -1;
        BYTE Handle = 255;
    };
    std::unordered_map<HWND, TWindowOwner> WindowOwners;
    void NoteCurveWindows(const _Curve* Curve);
    void ForgetCurveWindows(const _Curve* Curve);
    // The list index of a listed curve. Curves added at the end keep the
    // table; any other change of the list has it made again at the next
    // look-up, and an entry that no longer names its curve does too.
    std::unordered_map<const _Curve*, int> CurveIndexes;
    bool CurveIndexesKept = true;
    int IndexOfCurve(const _Curve* Curve);
};
