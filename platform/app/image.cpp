/*
 * Makes PNG images of a window, scaled and written to a file, or of a bitmap, returned as bytes.
 * Both are encoded in memory first, so a failed encoding never reaches the file at the given path.
 */
#include "vcl_image.h"

#include "gdi/bitmap.h"
#include "gdi/handles.h"
#include "vcl_files.h"
#include "window/retained.h"
#include "window/surface.h"

#include <QBuffer>

using namespace platform::detail;

bool SaveWindowImageToFit(HWND window, const std::string& path, int maxWidth, int maxHeight, std::string& error)
{
    TControl* control = ControlFromHandle(window);
    if (!control || !TControlImpl::Of(control)->widget) {
        error = "the window does not exist";
        return false;
    }
    ResolveFrame(TControlImpl::Of(control));
    QImage image = TControlImpl::Of(control)->Surface();
    // The limits are a box to fill, not just a maximum: in 100 by 100, both 400 by 200 and 50 by
    // 25 become 100 by 50. A limit of zero or less keeps the original size.
    if (maxWidth > 0 && maxHeight > 0 && !image.isNull())
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        // Encoding into memory fails only when memory runs out, or when the
        // image itself could not be had for want of it.
        error = "out of memory: the image could not be made";
        return false;
    }
    return WriteFileAtomically(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

// Every failure gives an empty string: a handle that leads to no bitmap, a null image or a failed
// encoding.
std::string BitmapPng(HBITMAP bitmap)
{
    GdiObject* o = GdiObjectFromHandle(bitmap);
    if (!o || o->kind != GdiObject::Bitmap)
        return {};
    const QImage whole = o->bitmap->Whole();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (whole.isNull() || !whole.save(&buffer, "PNG"))
        return {};
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
