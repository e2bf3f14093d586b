#include "app/Convert.h"

#include "app/Unit1.h"
#include "editor/uDravel.h"
#include "session/Session.h"
#include "document/SvgWriter.h"
#include "document/SvgReader.h"
#include "platform/vcl_image.h"
#include "platform/vcl_savefile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>

bool ExportWithoutWindow(const std::string& In, const std::string& Out, int Width, int Height, const char* Program, std::string& Problem)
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

    // The layer's own windows on Qt's offscreen platform: no display is
    // opened, and nothing is shown.
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* args[] = { const_cast<char*>(Program), platform, offscreen, nullptr };
    Application->ArgCount = 3;
    Application->Args = args;
    TForm1* form = nullptr;
    bool ok = false;
    try {
        Application->Initialize();
        form = new TForm1(Application);
        form->Session->LoadRecords(r.Curves);
        if (ext == ".svg")
            ok = WriteFileAtomically(Out, DrawingToSvg(Editor->Records(), form->Panel1->ClientWidth, form->Panel1->ClientHeight, static_cast<COLORREF>(ColorToRGB(form->Panel1->Color))),
                error);
        else if (Width > 0)
            ok = SaveWindowImageToFit(form->Panel1->Handle, Out, Width, Height, error);
        else
            ok = SaveWindowImage(form->Panel1->Handle, Out, error);
    } catch (const std::bad_alloc&) {
        // A drawing this large under a limit of memory: said in one line.
        error = "out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (form)
        DestroyComponent(form);
    Editor = nullptr;
    if (!ok)
        Problem = "cannot export to \"" + Out + "\": " + error;
    return ok;
}
