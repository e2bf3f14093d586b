#include "tests/RealInput.h"

#include "platform/internal.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>

namespace test {

namespace {

QWindow* WindowOf(void* w) { return static_cast<QWindow*>(w); }

QPoint Local(void* w, TPoint screen) { return WindowOf(w)->mapFromGlobal(QPoint(screen.x, screen.y)); }

} // namespace

RealInput::RealInput(TForm* form)
{
    form->Show();
    QWidget* widget = form->Impl()->widget;
    QWindow* window = widget ? widget->windowHandle() : nullptr;
    if (window && QTest::qWaitForWindowExposed(window))
        Window = window;
}

void RealInput::Press(TPoint screen) { QTest::mousePress(WindowOf(Window), Qt::LeftButton, {}, Local(Window, screen)); }
void RealInput::Move(TPoint screen) { QTest::mouseMove(WindowOf(Window), Local(Window, screen)); }
void RealInput::Release(TPoint screen) { QTest::mouseRelease(WindowOf(Window), Qt::LeftButton, {}, Local(Window, screen)); }

void RealInput::DoubleClick(TPoint screen) { QTest::mouseDClick(WindowOf(Window), Qt::LeftButton, {}, Local(Window, screen)); }

std::vector<TColor> RealInput::Presented(int& width, int& height) const
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QWindow* window = WindowOf(Window);
    const QImage image = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    width = image.width();
    height = image.height();
    std::vector<TColor> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(platform::detail::FromRgb(image.pixel(x, y)));
    return pixels;
}

std::vector<HWND> Stacking(TWinControl* parent)
{
    std::vector<HWND> order;
    QWidget* w = parent->Impl()->widget;
    if (!w)
        return order;
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child)
            continue;
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (parent->Controls(i)->Impl()->widget == child)
                if (auto* wc = dynamic_cast<TWinControl*>(parent->Controls(i)))
                    order.push_back(wc->Handle);
    }
    return order;
}

void RealInput::TypeSpace(TWinControl* focus)
{
    focus->Impl()->widget->setFocus();
    QTest::keyClick(WindowOf(Window), Qt::Key_Space);
}

void RealInput::TypeCtrl(char letter, bool shift)
{
    Qt::KeyboardModifiers mods = Qt::ControlModifier;
    if (shift)
        mods |= Qt::ShiftModifier;
    QTest::keyClick(WindowOf(Window), static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), mods);
}

bool ReadImage(const std::string& path, int& width, int& height, std::vector<unsigned>& pixels)
{
    QImage image;
    if (!image.load(QString::fromStdString(path)))
        return false;
    image = image.convertToFormat(QImage::Format_RGB32);
    width = image.width();
    height = image.height();
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = image.pixel(x, y) & 0xFFFFFFu;
    return true;
}

std::vector<TWinControl*> FocusOrder(const std::vector<TWinControl*>& controls)
{
    std::vector<TWinControl*> order;
    if (controls.empty())
        return order;
    auto find = [&](QWidget* w) {
        return std::find_if(controls.begin(), controls.end(), [w](TWinControl* c) { return c->Impl()->widget == w; });
    };
    QWidget* first = controls.front()->Impl()->widget;
    order.push_back(controls.front());
    for (QWidget* w = first->nextInFocusChain(); w && w != first && order.size() < controls.size(); w = w->nextInFocusChain())
        if (auto it = find(w); it != controls.end())
            order.push_back(*it);
    return order;
}

} // namespace test
