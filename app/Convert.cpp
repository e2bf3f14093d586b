#include "app/Convert.h"

#include "app/Unit1.h"
#include "editor/uDravel.h"
#include "document/SvgWriter.h"
#include "document/SvgReader.h"
#include "platform/vcl_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

std::string ExportType(const std::string& Path)
{
    std::string ext = ExtractFileExt(Path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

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
        Editor->LoadRecords(r.Curves);
        if (ext == ".svg")
            ok = WriteFileAtomically(Out, DrawingToSvg(Editor->Records(), form->Panel1->ClientWidth, form->Panel1->ClientHeight, static_cast<COLORREF>(ColorToRGB(form->Panel1->Color))),
                error);
        else if (Width > 0)
            ok = SaveWindowImageToFit(form->Panel1->Handle, Out, Width, Height, error);
        else
            ok = SaveWindowImage(form->Panel1->Handle, Out, error);
    } catch (const std::exception& e) {
        // Out of memory for a drawing this large, or the like: told as the
        // window would tell it, in one line.
        error = e.what();
    }
    if (form)
        DestroyComponent(form);
    Editor = nullptr;
    if (!ok)
        Problem = "cannot export to \"" + Out + "\": " + error;
    return ok;
}
