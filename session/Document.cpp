// A drawing put in place of the one in use, made curve by curve through the
// editor's own commands, and telling the form of each change.

#include "session/Session.h"

#include "curve/uCurve.h"
#include "editor/uDravel.h"
#include "platform/vcl_progress.h"

bool TEditingSession::LoadRecords(const std::vector<TCurveRecord>& Records, TLongJob* Job)
{
    // A drag on a curve that is about to go ends here.
    Editor->ResetHitState();
    // The new curves are made after the old ones, which are not touched
    // until every new one is made: a load cancelled or out of memory half
    // way takes away only what it made.
    const int old = Editor->Curves->Count;
    try {
        long long made = 0;
        for (const TCurveRecord& r : Records) {
            Editor->InsertCurve(Editor->Curves->Count, r);
            Editor->SetCurvePoints(Editor->Curves->Count - 1, r.Points);
            // The drawing is what the user opened it to see: every window
            // is hidden as after a double click, and a press on a curve's
            // line shows its own.
            Editor->CurveAt(Editor->Curves->Count - 1)->ShowPointWindows(false);
            Editor->CurveAt(Editor->Curves->Count - 1)->ShowHandles(false);
            if (Job && !Job->Step(++made)) {
                Editor->DropCurvesFrom(old);
                return false;
            }
        }
    } catch (...) {
        Editor->DropCurvesFrom(old);
        throw;
    }
    if (Job)
        Job->Committed();
    for (int i = 0; i < old; ++i)
        Editor->DeleteCurve(0);
    History.Clear();
    Editor->RedrawAll(Editor->Curves);
    Changed();
    return true;
}

void TEditingSession::Changed()
{
    if (OnChange)
        OnChange(Editor);
}
