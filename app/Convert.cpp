#include "app/Convert.h"

#include "document/SvgReader.h"
#include "document/SvgWriter.h"
#include "platform/vcl.h"
#include "platform/vcl_image.h"
#include "platform/vcl_savefile.h"
#include "session/Session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>

TDrawingLook PanelLook(const TPanel& Panel)
{
    TDrawingLook look;
    look.Background = static_cast<COLORREF>(ColorToRGB(Panel.GetColor()));
    const COLORREF light = static_cast<COLORREF>(ColorToRGB(clBtnHighlight)), dark = static_cast<COLORREF>(ColorToRGB(clBtnShadow));
    for (const TBevelCut cut : { Panel.GetBevelOuter(), Panel.GetBevelInner() }) {
        if (cut == bvNone)
            continue;
        TDrawingLook::TRing ring { light, dark };
        if (cut == bvLowered)
            ring = { dark, light };
        else if (cut == bvSpace)
            ring = { look.Background, look.Background };
        look.Edge.insert(look.Edge.end(), static_cast<std::size_t>(std::max(Panel.BevelWidth, 0)), ring);
    }
    return look;
}

TDrawingLook ExportPanelLook()
{
    // Unit1.dfm's Panel1: medium grey with the panel's raised bevel, one
    // pixel wide. A test compares this with the form's own panel.
    TDrawingLook look;
    look.Background = static_cast<COLORREF>(ColorToRGB(clMedGray));
    look.Edge.push_back({ static_cast<COLORREF>(ColorToRGB(clBtnHighlight)), static_cast<COLORREF>(ColorToRGB(clBtnShadow)) });
    return look;
}

std::string DrawingPng(const std::vector<TCurveRecord>& Curves, const TDrawingLook& Look, int Width, int Height)
{
    HBITMAP image = RenderDrawing(Curves, Look, Width, Height);
    if (!image)
        return {};
    std::string png = BitmapPng(image);
    DeleteObject(image);
    return png;
}

namespace {

// The PNG of the drawing on the export's panel, or fitted into Width x
// Height with the panel's proportions, its size rounded down as the smooth
// scaling of the panel's image had it.
bool SaveExportPng(const std::vector<TCurveRecord>& Curves, int Width, int Height, const std::string& Out, std::string& error)
{
    long long w = ExportPanelWidth, h = ExportPanelHeight;
    double scale = 1.0;
    if (Width > 0 && Height > 0) {
        const long long fitted = static_cast<long long>(Height) * ExportPanelWidth / ExportPanelHeight;
        if (fitted <= Width) {
            w = fitted;
            h = Height;
            scale = static_cast<double>(Height) / ExportPanelHeight;
        } else {
            w = Width;
            h = static_cast<long long>(Width) * ExportPanelHeight / ExportPanelWidth;
            scale = static_cast<double>(Width) / ExportPanelWidth;
        }
        w = std::max(w, 1LL);
        h = std::max(h, 1LL);
    }
    // Rendering and encoding fail only for want of memory.
    HBITMAP image = RenderDrawing(Curves, ExportPanelLook(), static_cast<int>(w), static_cast<int>(h), scale);
    const std::string png = image ? BitmapPng(image) : std::string();
    if (image)
        DeleteObject(image);
    if (png.empty()) {
        error = "out of memory";
        return false;
    }
    return WriteFileAtomically(Out, png, error);
}

} // namespace

bool ExportWithoutWindow(const std::string& In, const std::string& Out, int Width, int Height, std::string& Problem)
{
    const std::string ext = ExportType(Out);
    if (ext != ".svg" && ext != ".png") {
        Problem = "cannot export to \"" + Out + "\": the name must end in .svg or .png";
        return false;
    }
    if (Width > 0 && ext != ".png") {
        Problem = "cannot export to \"" + Out + "\": --size is for PNG images";
        return false;
    }
    // Writing over the file being read would put the editor's rendering in
    // place of the user's own: a name, a symbolic link or a hard link of
    // it is refused before anything is read or written.
    const TFileStamp in = StampOf(In, {}), out = StampOf(Out, {});
    if (in.Known && out.Known && in.Device == out.Device && in.Inode == out.Inode) {
        Problem = "cannot export to \"" + Out + "\": it is the file being exported, \"" + In + "\"";
        return false;
    }
    std::string data, error;
    if (!ReadWholeFile(In, DrawingFile::MaxBytes, data, error)) {
        Problem = "cannot open \"" + In + "\": " + error;
        return false;
    }
    std::string skipped;
    bool svg = false;
    const DrawingFile::TReadResult r = SvgFile::ReadDrawingOrSvg(data, skipped, svg);
    if (!r.Ok()) {
        Problem = "cannot open \"" + In + "\": " + (r.Line > 0 ? "line " + std::to_string(r.Line) + ": " : std::string()) + r.Problem;
        return false;
    }
    if (!skipped.empty())
        std::fprintf(stderr, "curve-editor: \"%s\": %s\n", In.c_str(), skipped.c_str());

    bool ok = false;
    try {
        if (ext == ".svg")
            ok = WriteFileAtomically(Out, DrawingToSvg(r.Curves, ExportPanelWidth, ExportPanelHeight, ExportPanelLook().Background), error);
        else
            ok = SaveExportPng(r.Curves, Width, Height, Out, error);
    } catch (const std::bad_alloc&) {
        // A drawing this large under a limit of memory: said in one line.
        error = "out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!ok)
        Problem = "cannot export to \"" + Out + "\": " + error;
    return ok;
}
