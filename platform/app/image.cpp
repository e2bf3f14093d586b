#include "vcl_image.h"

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
    if (maxWidth > 0 && maxHeight > 0 && !image.isNull())
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        error = "the image could not be encoded";
        return false;
    }
    return WriteFileAtomically(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}
