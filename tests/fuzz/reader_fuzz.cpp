// Feeds the readers of Ctrl+O, the drawing file's and the SVG image's,
// arbitrary bytes. Whatever they accept must come back unchanged through the
// drawing file's writer and reader: SVG images too must give curves that
// a drawing holds.

#include "document/DrawingFile.h"
#include "document/SvgReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string skipped;
    bool svg = false;
    const DrawingFile::TReadResult first = SvgFile::ReadDrawingOrSvg(bytes, skipped, svg);
    if (!first.Ok()) {
        if (!first.Curves.empty() || first.Line < 0 || !skipped.empty())
            std::abort();
        return 0;
    }
    const DrawingFile::TReadResult second = DrawingFile::Read(DrawingFile::Write(first.Curves));
    if (!second.Ok() || second.Curves != first.Curves)
        std::abort();
    return 0;
}
