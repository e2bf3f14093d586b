// The window's icon, which the desktop shows in its task list and window
// switcher (_NET_WM_ICON on X). It is drawn from the icon installed with
// the program, so that a theme or a packager's icon is the one shown, and
// from the copy built into the program when it runs from its build folder.

#include "app/app.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "curve-editor.svg.h"

namespace {

// Where an install puts the icon: PREFIX/share/icons/... beside
// PREFIX/bin/curve-editor.
QByteArray InstalledIcon()
{
    QFile file(QCoreApplication::applicationDirPath() + "/../share/icons/hicolor/scalable/apps/curve-editor.svg");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An icon is a few kilobytes; anything far larger is not one.
    return file.read(1 << 20);
}

} // namespace

void platform::detail::SetApplicationIcon()
{
    QSvgRenderer renderer(InstalledIcon());
    if (!renderer.isValid())
        renderer.load(QByteArray(ApplicationIconSvg));
    if (!renderer.isValid())
        return;
    QIcon icon;
    for (const int size : { 16, 24, 32, 48, 64, 128 }) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    QApplication::setWindowIcon(icon);
}
