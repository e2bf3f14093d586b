#include "app/Convert.h"
#include "session/Session.h"
#include "session/Shortcuts.h"

#include "document/DrawingFile.h"
#include "document/SvgReader.h"
#include "document/SvgWriter.h"
#include "editor/uDravel.h"
#include "platform/vcl_clipboard.h"
#include "platform/vcl_progress.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

enum TEditCommand { ecDelete, ecBackspace, ecEscape, ecLeft, ecRight, ecUp, ecDown, ecSelectAll, ecCopy, ecCut, ecPaste, ecHelp, ecCount };

struct TEditKey {
    TEditCommand Command;
    const char* Name;
    WORD Key;
    int Dx;
    int Dy;
};
const TEditKey EditKeys[] = {
    { ecDelete, "DeleteAction", VK_DELETE, 0, 0 },
    { ecBackspace, "BackspaceAction", VK_BACK, 0, 0 },
    { ecEscape, "EscapeAction", VK_ESCAPE, 0, 0 },
    { ecLeft, "LeftAction", VK_LEFT, -1, 0 },
    { ecRight, "RightAction", VK_RIGHT, 1, 0 },
    { ecUp, "UpAction", VK_UP, 0, -1 },
    { ecDown, "DownAction", VK_DOWN, 0, 1 },
    { ecSelectAll, "SelectAllAction", 'A', 0, 0 },
    { ecCopy, "CopyAction", 'C', 0, 0 },
    { ecCut, "CutAction", 'X', 0, 0 },
    { ecPaste, "PasteAction", 'V', 0, 0 },
    { ecHelp, "HelpAction", VK_F1, 0, 0 },
};
static_assert(std::size(EditKeys) == ecCount);
static_assert(sizeof(TEditingSession::EditActions) / sizeof(TAction*) == ecCount);

// Shift makes an arrow move ten times as far.
constexpr int ShiftTag = 0x100;
constexpr int FarStep = 10;

// The arrows, and the letters with Ctrl; the rest alone.
TShortCut KeysOf(const TEditKey& k)
{
    if (k.Key >= 'A' && k.Key <= 'Z')
        return ShortCut(k.Key, scCtrl);
    return ShortCut(k.Key, 0);
}

// The pasted curves stand this far from the copied ones for every paste.
constexpr int PasteOffset = 10;
// Around the copied curves in the images, so that no pixel of a one pixel
// pen falls on the edge.
constexpr int ImageMargin = 2;
// A PNG larger than this on either side is not offered: curves spread over
// a huge range would need a gigantic image.
constexpr long long MaxImageSide = 8192;

// The curves moved by (dx, dy), staying within the range a file holds.
std::vector<TCurveRecord> Offset(std::vector<TCurveRecord> Curves, long long dx, long long dy)
{
    const long long limit = DrawingFile::MaxCoordinate;
    for (TCurveRecord& r : Curves)
        for (TPoint& p : r.Points) {
            p.x = static_cast<LONG>(std::clamp(p.x + dx, -limit, limit));
            p.y = static_cast<LONG>(std::clamp(p.y + dy, -limit, limit));
        }
    return Curves;
}

bool LooksLikeSvg(const std::string& Text)
{
    const std::string head = Text.substr(0, 4096);
    return head.find("<svg") != std::string::npos;
}

} // namespace

void TEditingSession::CreateEditingCommands()
{
    // SVG text is read as an SVG file is; what it leaves out is told once
    // the curves are in.
    PasteSvgImporter = [this](const std::string& Text, std::vector<TCurveRecord>& Curves, std::string& Problem) {
        DrawingFile::TReadResult r = SvgFile::ReadSvg(Text, PasteLeftOut);
        if (!r.Ok()) {
            Problem = (r.Line > 0 ? "line " + std::to_string(r.Line) + ": " : std::string()) + r.Problem;
            return false;
        }
        Curves = std::move(r.Curves);
        return true;
    };
    for (const TEditKey& k : EditKeys) {
        auto* action = new TAction(Form);
        action->Name = k.Name;
        action->Tag = k.Command;
        action->OnExecute = MakeMethod(this, &TEditingSession::EditExecute);
        action->ShortCut = KeysOf(k);
        EditActions[k.Command] = action;
        if (k.Dx != 0 || k.Dy != 0) {
            auto* far = new TAction(Form);
            far->Name = std::string("Shift") + k.Name;
            far->Tag = k.Command | ShiftTag;
            far->OnExecute = MakeMethod(this, &TEditingSession::EditExecute);
            far->ShortCut = ShortCut(k.Key, scShift);
        }
    }
}

void TEditingSession::EditExecute(TObject* Sender)
{
    auto* action = dynamic_cast<TAction*>(Sender);
    if (!action)
        return;
    const int command = action->Tag & ~ShiftTag;
    if (command < 0 || command >= ecCount)
        return;
    const TEditKey& k = EditKeys[command];
    const int scale = (action->Tag & ShiftTag) ? FarStep : 1;
    switch (k.Command) {
    case ecDelete:
    case ecBackspace:
        DeleteCommand();
        break;
    case ecEscape:
        EscapeCommand();
        break;
    case ecLeft:
    case ecRight:
    case ecUp:
    case ecDown:
        MoveCommand(k.Dx * scale, k.Dy * scale);
        break;
    case ecSelectAll:
        SelectAllCommand();
        break;
    case ecCopy:
        CopyCommand();
        break;
    case ecCut:
        CutCommand();
        break;
    case ecPaste:
        PasteCommand();
        break;
    case ecHelp:
        HelpCommand();
        break;
    default:
        break;
    }
}

bool TEditingSession::DeleteCommand() { return DeleteSelected(); }
bool TEditingSession::EscapeCommand() { return HideAllWindows(); }
bool TEditingSession::MoveCommand(int dx, int dy) { return MoveSelected(dx, dy); }
bool TEditingSession::SelectAllCommand() { return SelectAll(); }

bool TEditingSession::HelpCommand()
{
    // The help takes the release of a drag under way, as any window does.
    Editor->EndGesture();
    Application->MessageBox("The mouse:\n" + GesturesText(false) + "\nThe keys:\n" + ShortcutsText(false), "Keys and mouse", MB_OK);
    return true;
}

bool TEditingSession::CopyCommand()
{
    const std::vector<TCurveRecord> curves = SelectedRecords();
    if (curves.empty())
        return false;
    const std::string text = DrawingFile::Write(curves);
    // The images hold the copied curves alone, cut to their extent: every
    // curve lies within the box of its control points.
    long long left = LLONG_MAX, top = LLONG_MAX, right = LLONG_MIN, bottom = LLONG_MIN;
    for (const TCurveRecord& r : curves)
        for (const TPoint& p : r.Points) {
            left = std::min<long long>(left, p.x);
            top = std::min<long long>(top, p.y);
            right = std::max<long long>(right, p.x);
            bottom = std::max<long long>(bottom, p.y);
        }
    const long long width = right - left + 1 + 2 * ImageMargin, height = bottom - top + 1 + 2 * ImageMargin;
    const std::vector<TCurveRecord> placed = Offset(curves, ImageMargin - left, ImageMargin - top);
    std::vector<TClipboardItem> items { { ClipboardMime, text } };
    if (width <= DrawingFile::MaxCoordinate && height <= DrawingFile::MaxCoordinate)
        items.push_back({ "image/svg+xml",
            DrawingToSvg(placed, static_cast<int>(width), static_cast<int>(height), static_cast<COLORREF>(ColorToRGB(Panel->Color))) });
    if (width <= MaxImageSide && height <= MaxImageSide) {
        TDrawingLook look;
        look.Background = static_cast<COLORREF>(ColorToRGB(Panel->Color));
        if (std::string png = DrawingPng(placed, look, static_cast<int>(width), static_cast<int>(height)); !png.empty())
            items.push_back({ "image/png", std::move(png) });
    }
    SetClipboardItems(items);
    PastedText = text;
    PasteCount = 0;
    return true;
}

bool TEditingSession::CutCommand() { return CopyCommand() && DeleteSelected(); }

bool TEditingSession::PasteCommand()
{
    PasteLeftOut.clear();
    const std::string pastedBefore = PastedText;
    const int countBefore = PasteCount;
    std::vector<TCurveRecord> curves;
    // The clipboard is asked once for its types, and its holder waited for
    // at most a bound in all.
    std::vector<TClipboardItem> items;
    switch (ReadClipboardItems({ ClipboardMime, "text/plain", "image/svg+xml" }, DrawingFile::MaxBytes, items)) {
    case TClipboardRead::Answered:
        break;
    case TClipboardRead::NoAnswer:
        Report("Cannot paste: the program that holds the clipboard did not answer within " + std::to_string(ClipboardPatienceMs / 1000)
            + " seconds.");
        return false;
    case TClipboardRead::Cancelled:
        return false;
    }
    auto offered = [&](const std::string& Mime) -> const std::string* {
        for (const TClipboardItem& item : items)
            if (item.Mime == Mime)
                return &item.Bytes;
        return nullptr;
    };
    const std::string* own = offered(ClipboardMime);
    const std::string* text = offered("text/plain");
    const std::string* svg = offered("image/svg+xml");
    // Another program may hold the drawing's text as plain text.
    if (!own && text && text->rfind(DrawingFile::FormatName, 0) == 0)
        own = text;
    if (!own) {
        const std::string* image = svg ? svg : text;
        svg = image && LooksLikeSvg(*image) ? image : nullptr;
    }
    const std::string* found = own ? own : svg;
    if (found && found->size() > DrawingFile::MaxBytes) {
        Report("Cannot paste: the clipboard holds more than " + std::to_string(DrawingFile::MaxBytes >> 20) + " MB.");
        return false;
    }
    if (own) {
        if (own->find_first_not_of(" \t\r\n") == std::string::npos) {
            Report("Cannot paste: the drawing on the clipboard is empty.");
            return false;
        }
        const DrawingFile::TReadResult r = DrawingFile::Read(*own);
        if (!r.Ok()) {
            Report("Cannot paste: " + (r.Line > 0 ? "line " + std::to_string(r.Line) + ": " : std::string()) + r.Problem + ".");
            return false;
        }
        // Each paste of the same copy lies further off, so that the pasted
        // curves never hide the copied ones or each other.
        PasteCount = *own == PastedText ? PasteCount + 1 : 1;
        PastedText = *own;
        curves = Offset(r.Curves, static_cast<long long>(PasteOffset) * PasteCount, static_cast<long long>(PasteOffset) * PasteCount);
    } else if (svg) {
        std::string problem;
        if (!PasteSvgImporter || !PasteSvgImporter(*svg, curves, problem)) {
            Report("Cannot paste: " + (problem.empty() ? std::string("the SVG holds nothing the editor can take") : problem) + ".");
            return false;
        }
    } else {
        Report("Cannot paste: the clipboard holds no curves.");
        return false;
    }
    if (curves.empty()) {
        Report("Cannot paste: the clipboard holds no curves.");
        return false;
    }
    if (Editor->Curves->Count + static_cast<long long>(curves.size()) > DrawingFile::MaxCurves) {
        Report("Cannot paste: a drawing holds at most " + std::to_string(DrawingFile::MaxCurves) + " curves.");
        return false;
    }
    {
        // Pasting thousands of curves is a long job, as opening them is.
        const std::string count = std::to_string(curves.size()) + (curves.size() == 1 ? " curve" : " curves");
        TLongJob job("Pasting", "Pasting " + count + "\u2026", static_cast<long long>(curves.size()));
        if (!AddRecords(curves, &job)) {
            // A cancelled paste is as if it never happened: the next one
            // lies where this one would have.
            if (job.Cancelled()) {
                PastedText = pastedBefore;
                PasteCount = countBefore;
            }
            return false;
        }
    }
    if (!PasteLeftOut.empty())
        Report(PasteLeftOut);
    return true;
}
