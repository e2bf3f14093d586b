#include "gdi/bitmap.h"
#include "gdi/handles.h"
#include "../vcl_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

using namespace platform::detail;

void SetClipboardItems(const std::vector<TClipboardItem>& Items)
{
    auto* data = new QMimeData;
    for (const TClipboardItem& item : Items)
        data->setData(QString::fromStdString(item.Mime), QByteArray(item.Bytes.data(), static_cast<qsizetype>(item.Bytes.size())));
    // The clipboard owns the data from here on.
    QGuiApplication::clipboard()->setMimeData(data);
}

bool GetClipboardItem(const std::string& Mime, std::string& Bytes)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString type = QString::fromStdString(Mime);
    if (!data || !data->hasFormat(type))
        return false;
    const QByteArray bytes = data->data(type);
    Bytes.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

std::string BitmapToPng(TBitmap& Bitmap)
{
    DCObject* dc = DCFromHandle(Bitmap.Canvas->Handle);
    if (!dc || !dc->bitmap)
        return {};
    TBitmap::Impl* b = dc->bitmap;
    b->Rasterise();
    // Only the part drawn on is stored; the rest is the background.
    QImage whole(std::max(b->width, 1), std::max(b->height, 1), QImage::Format_RGB32);
    whole.fill(b->background);
    if (!b->image.isNull()) {
        QPainter painter(&whole);
        painter.drawImage(b->area.topLeft(), b->image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!whole.save(&buffer, "PNG"))
        return {};
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
