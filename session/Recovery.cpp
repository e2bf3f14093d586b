// Keeping unsaved work through every way out of the program: a copy of a
// changed drawing kept for recovery on a timer and when a signal or a lost
// display ends the session, and the offer to recover what an earlier
// session left behind.

#include "session/Session.h"

#include "document/DrawingFile.h"
#include "editor/uDravel.h"
#include "platform/vcl_progress.h"
#include "platform/vcl_recovery.h"
#include "platform/vcl_session.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

constexpr unsigned DefaultAutosaveMilliseconds = 30000;
// The timer looks this often whether a copy is due, so that a copy that a
// drag put off follows soon after the release.
constexpr unsigned LookMilliseconds = 1000;

// CURVE_EDITOR_AUTOSAVE_MS sets the interval of the periodic copy (tests
// use a short one); anything but a positive number keeps 30 s.
unsigned AutosaveMilliseconds()
{
    const char* text = std::getenv("CURVE_EDITOR_AUTOSAVE_MS");
    if (!text || !*text)
        return DefaultAutosaveMilliseconds;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end || value == 0 || value > 24ul * 3600 * 1000)
        return DefaultAutosaveMilliseconds;
    return static_cast<unsigned>(value);
}

std::string DrawingName(const std::string& Source)
{
    return Source.empty() ? "an untitled drawing" : "\"" + ExtractFileName(Source) + "\"";
}

std::string When(long long Seconds)
{
    const std::time_t t = static_cast<std::time_t>(Seconds);
    std::tm local {};
    char text[64] = "";
    if (localtime_r(&t, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// The session whose work a signal or a lost display keeps, while it keeps
// any.
TEditingSession* Keeping = nullptr;

} // namespace

void TEditingSession::StartKeepingWork()
{
    KeepingWork = true;
    Autosave.Interval = AutosaveMilliseconds();
    Autosave.Since = std::chrono::steady_clock::now();
    Keeping = this;
    KeepWorkOnEnd([](std::string& problem) { return Keeping ? Keeping->KeepForRecovery(&problem) : std::string(); });
    RepeatEvery(std::min(Autosave.Interval, LookMilliseconds), [this] { AutosaveTick(); });
    OfferRecovery();
}

void TEditingSession::StopKeepingWork()
{
    if (!KeepingWork)
        return;
    KeepingWork = false;
    if (Keeping == this)
        Keeping = nullptr;
    KeepWorkOnEnd(nullptr);
    RepeatEvery(0, nullptr);
    // A session that ends by its window keeps nothing: the drawing was
    // saved, or its changes were discarded on purpose.
    RemoveOwnRecoveryCopy();
}

bool TEditingSession::WriteRecovery(std::string& Path, std::string& Problem)
{
    std::string error;
    if (!WriteRecoveryCopy(DrawingFile::Write(Editor->Records()), FileName, OnDisk, Imported, Path, error)) {
        Problem = RecoveryFolder() + ": " + error;
        return false;
    }
    Autosave.State = Editor->GestureChangedDrawing() ? UnknownState : History.State();
    Autosave.Since = std::chrono::steady_clock::now();
    return true;
}

std::string TEditingSession::KeepForRecovery(std::string* Problem)
{
    if (!Modified()) {
        RemoveOwnRecoveryCopy();
        return {};
    }
    std::string path, problem;
    if (WriteRecovery(path, problem))
        return path;
    if (Problem)
        *Problem = problem;
    return {};
}

void TEditingSession::AutosaveTick()
{
    if (!Modified()) {
        if (HasOwnRecoveryCopy())
            RemoveOwnRecoveryCopy();
        Autosave.Since = std::chrono::steady_clock::now();
        return;
    }
    // The copy on disk is the drawing as it is.
    if (HasOwnRecoveryCopy() && Autosave.State != UnknownState && Autosave.State == History.State() && !Editor->GestureChangedDrawing())
        return;
    if (std::chrono::steady_clock::now() - Autosave.Since < std::chrono::milliseconds(Autosave.Interval))
        return;
    // A drag under way is never held up by a write; the copy follows its
    // release.
    if (Editor->Dragging())
        return;
    std::string path, problem;
    if (WriteRecovery(path, problem))
        return;
    // Tried again at the next interval, not at every look.
    Autosave.Since = std::chrono::steady_clock::now();
    // Said once: the ticks that follow fail the same way, and a box at
    // each would make the editor unusable. The flag is set first, as ticks
    // go on while the box is open.
    if (Autosave.Told)
        return;
    Autosave.Told = true;
    Editor->EndGesture();
    Application->MessageBox("Unsaved changes cannot be kept for recovery in " + problem
            + ".\n\nUntil that is put right, a crash, a signal or a lost display loses them: save the drawing to keep it.",
        Application->Title, MB_OK | MB_ICONWARNING);
}

namespace {

// True when the file a copy belongs to holds the copy's drawing: its work
// was saved, and the copy is of no more use. Only the contents tell; a
// file's time says nothing of what it holds.
bool SavedSince(const TRecoveryCopy& Copy)
{
    if (Copy.Source.empty())
        return false;
    std::string file, copy, error;
    if (!ReadWholeFile(Copy.Source, DrawingFile::MaxBytes, file, error) || !ReadWholeFile(Copy.Path, DrawingFile::MaxBytes, copy, error))
        return false;
    if (file == copy)
        return true;
    const DrawingFile::TReadResult a = DrawingFile::Read(file), b = DrawingFile::Read(copy);
    return a.Ok() && b.Ok() && a.Curves == b.Curves;
}

} // namespace

void TEditingSession::OfferRecovery()
{
    std::vector<TRecoveryCopy> copies = LeftRecoveryCopies();
    std::erase_if(copies, [](const TRecoveryCopy& copy) {
        if (!SavedSince(copy))
            return false;
        RemoveRecoveryCopy(copy);
        return true;
    });
    if (copies.empty())
        return;
    // The question comes over the window it is about.
    Form->Show();
    Application->ProcessMessages();
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const TRecoveryCopy& copy = copies[i];
        std::string text = "Unsaved changes to " + DrawingName(copy.Source) + " were kept when the editor ended on " + When(copy.Time)
            + " without saving them.";
        if (copies.size() - i > 1)
            text += " (" + std::to_string(copies.size() - i - 1) + " more kept.)";
        text += "\n\nRecover them now, discard them, or decide at the next start?";
        switch (ChooseButton(text, Application->Title, { "&Recover", "&Discard", "&Later" })) {
        case 0:
            RecoverFrom(copy.Path, copy.Source, copy.Stamp, copy.Imported);
            return;
        case 1:
            RemoveRecoveryCopy(copy);
            break;
        default:
            return;
        }
    }
}

bool TEditingSession::RecoverFrom(const std::string& Copy, const std::string& Source, const TFileStamp& Stamp, bool WasImported)
{
    std::string data, error;
    DrawingFile::TReadResult r;
    if (ReadWholeFile(Copy, DrawingFile::MaxBytes, data, error))
        r = DrawingFile::Read(data);
    else
        r.Problem = error;
    if (!r.Ok()) {
        Report("Cannot recover \"" + Copy + "\": " + r.Problem + ".");
        return false;
    }
    {
        // A large copy takes a while, as opening does. Cancelled, the copy
        // stays and is offered again at the next start, as after Later.
        TLongJob job(
            "Recovering", "Recovering the unsaved changes to " + DrawingName(Source) + "\u2026", static_cast<long long>(r.Curves.size()));
        if (!LoadRecords(r.Curves, &job))
            return false;
    }
    FileName = Source;
    // A save asks first only when another program changed the file since
    // the earlier session read or wrote it.
    OnDisk = Stamp;
    Imported = WasImported;
    // The recovered drawing is not what its file holds until it is saved.
    SavedState = UnknownState;
    UpdateTitle();
    TRecoveryCopy taken;
    taken.Path = Copy;
    RemoveRecoveryCopy(taken);
    // This session keeps the recovered work from now on.
    std::string path, problem;
    WriteRecovery(path, problem);
    return true;
}
