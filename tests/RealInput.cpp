/*
 * Sends mouse and key input to one form's window, mostly through Qt's test functions, and reads
 * back the pixels it shows. The constructor shows the form and stores its window; the press, move
 * and release methods then map a screen position to that window and pass both to QTest. Wheel
 * turns and the keys that must overtake queued input go around QTest. The window stays null when
 * it did not get on screen, so a caller checks Ready() before sending input. The free functions
 * beside the class need no such window.
 */
#include "tests/RealInput.h"

#include "platform/internal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cctype>

namespace test {

namespace {

    // The header holds the window as void* and so needs no Qt types; the cast holds because the
    // constructor stores a QWindow* there.
    QWindow* WindowOf(void* w) { return static_cast<QWindow*>(w); }

    QPoint Local(void* w, TPoint screen) { return WindowOf(w)->mapFromGlobal(QPoint(screen.x, screen.y)); }

} // namespace

RealInput::RealInput(TForm* form)
{
    // The form is shown first because a widget has no window handle until its native window is
    // made.
    form->Show();
    QWidget* widget = platform::WidgetOf(form);
    QWindow* window = widget ? widget->windowHandle() : nullptr;
    // When the wait times out, Window stays null and Ready() returns false.
    if (window && QTest::qWaitForWindowExposed(window))
        Window = window;
}

void RealInput::Press(TPoint screen) { QTest::mousePress(WindowOf(Window), Qt::LeftButton, {}, Local(Window, screen)); }
void RealInput::Move(TPoint screen) { QTest::mouseMove(WindowOf(Window), Local(Window, screen)); }
void RealInput::Release(TPoint screen) { QTest::mouseRelease(WindowOf(Window), Qt::LeftButton, {}, Local(Window, screen)); }

void RealInput::MiddlePress(TPoint screen) { QTest::mousePress(WindowOf(Window), Qt::MiddleButton, {}, Local(Window, screen)); }
void RealInput::MiddleRelease(TPoint screen) { QTest::mouseRelease(WindowOf(Window), Qt::MiddleButton, {}, Local(Window, screen)); }

void RealInput::Wheel(TWinControl* control, TPoint client, int delta, bool ctrl, bool shift)
{
    QWidget* widget = platform::WidgetOf(control);
    if (!widget)
        return;
    Qt::KeyboardModifiers keys;
    if (ctrl)
        keys |= Qt::ControlModifier;
    if (shift)
        keys |= Qt::ShiftModifier;
    const QPoint at(client.x, client.y);
    // The turn goes in as the vertical angle delta, 120 for one notch, with an empty pixel delta
    // as from a plain wheel.
    QWheelEvent e(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, keys, Qt::NoScrollPhase, false);
    // Sent straight to the control's widget without hit testing, and handled by the time this
    // returns.
    QApplication::sendEvent(widget, &e);
}

void* RealInput::WidgetAt(TPoint screen) const { return QApplication::widgetAt(QPoint(screen.x, screen.y)); }

void* RealInput::WidgetOf(TControl* control) { return platform::WidgetOf(control); }

bool RealInput::ShowsClosedHand(void* widget) { return widget && static_cast<QWidget*>(widget)->cursor().shape() == Qt::ClosedHandCursor; }

void RealInput::DoubleClick(TPoint screen) { QTest::mouseDClick(WindowOf(Window), Qt::LeftButton, {}, Local(Window, screen)); }

std::vector<TColor> RealInput::Presented(int& width, int& height) const
{
    // Handling one event may post another, such as a repaint, so a single round may not be enough.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QWindow* window = WindowOf(Window);
    // Grabs the window from the screen by its id instead of painting the widgets again, so the
    // result is what was really presented.
    const QImage image = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // The size comes from the image, since on a scaled screen it can differ from the window's
    // logical size.
    width = image.width();
    height = image.height();
    std::vector<TColor> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(platform::detail::FromRgb(image.pixel(x, y)));
    return pixels;
}

std::vector<HWND> Stacking(TWinControl* parent) { return platform::ChildWindows(parent->Handle); }
void RealInput::PointerAhead(TPoint screen) { QCursor::setPos(screen.x, screen.y); }

void RealInput::KeyAndRepaintAhead(char letter, TWinControl* repainted)
{
    // Handed to the window at once, as the window system hands keys over;
    // QTest's own key clicks run the event loop afterwards, which would
    // deliver the pointer's queued move first.
    const auto key = static_cast<Qt::Key>(Qt::Key_A + (std::toupper(static_cast<unsigned char>(letter)) - 'A'));
    const QString text(QChar::fromLatin1(letter));
    qt_handleKeyEvent(WindowOf(Window), QEvent::KeyPress, key, Qt::NoModifier, text);
    qt_handleKeyEvent(WindowOf(Window), QEvent::KeyRelease, key, Qt::NoModifier, text);
    // repaint() paints before it returns; update() would only queue the painting behind the
    // waiting input.
    if (QWidget* w = platform::WidgetOf(repainted))
        w->repaint();
}

void RealInput::TypeSpace(TWinControl* focus)
{
    // A key clicked on the window goes to the widget with the focus, so the control must have it
    // first.
    platform::WidgetOf(focus)->setFocus();
    QTest::keyClick(WindowOf(Window), Qt::Key_Space);
}

void RealInput::TypeCtrl(char letter, bool shift)
{
    Qt::KeyboardModifiers mods = Qt::ControlModifier;
    if (shift)
        mods |= Qt::ShiftModifier;
    // The letter must be upper case, as it is not folded here: 'Z' gives Key_A + 25.
    QTest::keyClick(WindowOf(Window), static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), mods);
}

void RealInput::Type(const std::string& keys)
{
    // Qt parses the text, so "Shift+Left" becomes one key press with its modifier.
    QTest::keySequence(WindowOf(Window), QKeySequence::fromString(QString::fromStdString(keys)));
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
    // Pixels are stored row by row, with the opaque top byte masked off: pure red reads as
    // 0xFFFF0000 and is kept as 0xFF0000.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = image.pixel(x, y) & 0xFFFFFFu;
    return true;
}

void RealInput::TypeKey(char letter, bool alt)
{
    const auto key = static_cast<Qt::Key>(Qt::Key_A + (std::toupper(static_cast<unsigned char>(letter)) - 'A'));
    QTest::keyClick(WindowOf(Window), key, alt ? Qt::AltModifier : Qt::NoModifier);
}

void RealInput::ResizeWindow(int clientWidth, int clientHeight)
{
    QWindow* window = WindowOf(Window);
    window->resize(clientWidth, clientHeight);
    // The window system may apply the new size later, so this waits up to 2 seconds for it.
    const bool done = QTest::qWaitFor([&] { return window->width() == clientWidth && window->height() == clientHeight; }, 2000);
    (void)done; // the caller checks the sizes it relies on
    Settle();
}

void RealInput::Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TColor RealInput::ShownPixel(TPoint screen)
{
    // Looks for the widget that owns the window, because a QWindow cannot be grabbed as a widget.
    QWidget* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == WindowOf(Window))
            top = w;
    if (!top)
        return static_cast<TColor>(CLR_INVALID);
    const QImage shot = top->grab().toImage();
    const QPoint at = top->mapFromGlobal(QPoint(screen.x, screen.y));
    // A position outside the window gives CLR_INVALID, as a missing widget does.
    if (!shot.rect().contains(at))
        return static_cast<TColor>(CLR_INVALID);
    const QRgb rgb = shot.pixel(at);
    // TColor has red in the low byte, the reverse of QRgb: red 0x12, green 0x34, blue 0x56 give
    // 0x563412.
    return static_cast<TColor>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

// A zero timer fires once control is back in the event loop, not during this call.
void WhenTheLoopRuns(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

std::vector<TWinControl*> FocusOrder(const std::vector<TWinControl*>& controls)
{
    std::vector<TWinControl*> order;
    if (controls.empty())
        return order;
    auto find = [&](QWidget* w) {
        return std::find_if(controls.begin(), controls.end(), [w](TWinControl* c) { return platform::WidgetOf(c) == w; });
    };
    QWidget* first = platform::WidgetOf(controls.front());
    order.push_back(controls.front());
    // The focus chain is a ring, so the walk ends on coming back to the first widget or once as
    // many controls are found as were given. Widgets not in the list are skipped, and a control
    // missing from the chain leaves the result shorter than the list.
    for (QWidget* w = first->nextInFocusChain(); w && w != first && order.size() < controls.size(); w = w->nextInFocusChain())
        if (auto it = find(w); it != controls.end())
            order.push_back(*it);
    return order;
}

} // namespace test
