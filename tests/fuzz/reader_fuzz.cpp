// Feeds the drawing file reader arbitrary bytes. Whatever it accepts must
// come back unchanged through the writer and the reader again.

#include "editor/uDravel_File.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DrawingFile::TReadResult first = DrawingFile::Read(bytes);
    if (!first.Ok()) {
        if (!first.Curves.empty() || first.Line < 0)
            std::abort();
        return 0;
    }
    const DrawingFile::TReadResult second = DrawingFile::Read(DrawingFile::Write(first.Curves));
    if (!second.Ok() || second.Curves != first.Curves)
        std::abort();
    return 0;
}
