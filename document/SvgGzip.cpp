// Compressed SVG, as icon themes ship it and vector editors save it: gzip
// read through zlib, with limits that keep a small hostile file from
// growing into more text than a drawing may be.

#include "document/SvgReaderDetail.h"

#include <zlib.h>

namespace SvgFile::detail {

bool Gunzip(std::string_view bytes, std::size_t maxBytes, std::string& text, std::string& problem)
{
    z_stream z {};
    // 16 above the window size asks for the gzip wrapper and its checksum.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        problem = "the compressed file could not be read";
        return false;
    }
    text.clear();
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    bool ok = true;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int status = inflate(&z, Z_NO_FLUSH);
        text.append(buffer, sizeof buffer - z.avail_out);
        if (text.size() > maxBytes) {
            problem = "the file is larger than " + std::to_string(maxBytes) + " bytes once uncompressed";
            ok = false;
            break;
        }
        // Ordinary text shrinks to a fifth or a tenth; a file that grows
        // hundreds of times was made to fill memory.
        if (text.size() > 65536 && text.size() / MaxRatio > bytes.size()) {
            problem
                = "the file grows more than " + std::to_string(MaxRatio) + " times when uncompressed, as only a decompression bomb does";
            ok = false;
            break;
        }
        if (status == Z_STREAM_END) {
            // Files joined after one another make one text; what follows
            // the last one is ignored, as gzip does with trailing zeros.
            if (z.avail_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b) {
                inflateReset(&z);
                continue;
            }
            break;
        }
        if (status != Z_OK) {
            problem = status == Z_BUF_ERROR ? "the compressed file is cut short" : "the compressed file is damaged";
            ok = false;
            break;
        }
    }
    inflateEnd(&z);
    if (!ok)
        text.clear();
    return ok;
}

} // namespace SvgFile::detail
