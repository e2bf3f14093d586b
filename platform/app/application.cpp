#include "app/app.h"
#include "app/messagebox.h"
#include "gdi/convert.h"
#include "gdi/handles.h"
#include "gdi/view.h"
#include "testing.h"
#include "vcl_session.h"
#include "window/messages.h"
#include "window/presentation.h"
#include "window/surface.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

std::function<int(const std::string&, const std::string&, UINT)> MessageBoxHook;

using namespace platform::detail;

namespace {

// On a scaled screen (QT_SCALE_FACTOR) the pointer can rest inside one of the
// editor's pixels, and Qt would round its position to the nearest pixel:
// half the time the neighbour of the one drawn under the pointer. So the
// position is taken down to the pixel it lies in before Qt picks the widget
// for it, and glyph shapes, curves, the readout and the hook all agree on
// that pixel. Whole positions, the only kind at scale 1, pass untouched.
class PointerToPixel : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (!target->isWindowType()
            || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick
                && type != QEvent::MouseMove))
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF exact = m->position();
        const QPointF pixel(std::floor(exact.x()), std::floor(exact.y()));
        if (pixel == exact)
            return false;
        const QPointF shift = pixel - exact;
        QMouseEvent snapped(type, pixel, m->scenePosition() + shift, m->globalPosition() + shift, m->button(), m->buttons(), m->modifiers(),
            m->pointingDevice());
        snapped.setTimestamp(m->timestamp());
        QCoreApplication::sendEvent(target, &snapped);
        m->setAccepted(snapped.isAccepted());
        return true;
    }
};

} // namespace

TApplication* Application = new TApplication;
TScreen* Screen = new TScreen;

void TScreen::SetCursor(TCursor v)
{
    if (v == FCursor)
        return;
    const bool had = FCursor != crDefault;
    FCursor = v;
    if (!qApp)
        return;
    if (had)
        QGuiApplication::restoreOverrideCursor();
    if (v != crDefault)
        QGuiApplication::setOverrideCursor(QCursor(ToCursorShape(v)));
}

namespace {

// Where and when the message stream last put the mouse: the position of the
// latest mouse message delivered. Key and paint messages carry it, as the
// queue reports it, so that none of them can run ahead of mouse moves that
// are still to be delivered.
TPoint StreamPos;
DWORD StreamTime = 0;

// Messages being handled. A repaint that happens while one is handled is
// sent to its window directly, not taken from the queue, and does not reach
// the hook; neither does one the program asks for with Refresh.
int HandlingDepth = 0;

WPARAM VirtualKey(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<WPARAM>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<WPARAM>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

TMsg StreamMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TMsg msg;
    msg.hwnd = wnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = StreamTime;
    msg.pt = StreamPos;
    return msg;
}

// A key press is a key-down message followed by one character message per
// character it types; a release is a key-up. With Alt (and not Ctrl, which
// with Alt makes the alternative characters) or F10 they are the system's
// key messages, and the characters are not passed on. A release that the
// keyboard's auto-repeat makes has no message of its own. True when the
// hook handled one of them.
bool HookKey(HWND wnd, const QKeyEvent* e)
{
    const bool up = e->type() == QEvent::KeyRelease;
    if (up && e->isAutoRepeat())
        return false;
    StreamTime = static_cast<DWORD>(e->timestamp());
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool system = ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) || e->key() == Qt::Key_Alt || e->key() == Qt::Key_F10;
    DWORD bits = 1 | ((e->nativeScanCode() & 0xFF) << 16);
    if (up)
        bits |= 0xC0000000u;
    else if (e->isAutoRepeat())
        bits |= 0x40000000u;
    const UINT message = up ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    TMsg key = StreamMessage(wnd, message, VirtualKey(e->key()), static_cast<LPARAM>(bits));
    bool handled = Application->DispatchMessage(key);
    if (up || system || handled)
        return handled;
    const QString text = e->text();
    for (QChar ch : text) {
        TMsg typed = StreamMessage(wnd, WM_CHAR, ch.unicode(), static_cast<LPARAM>(bits));
        handled = Application->DispatchMessage(typed) || handled;
    }
    return handled;
}

// Every message of the queue passes the application's hook once before it
// reaches its window: mouse messages from the windows' own handlers, key
// messages and repaints from here.
class LayerApplication : public QApplication {
    // The key press last offered to the shortcuts, and whether the hook
    // handled it.
    struct OfferedKey {
        bool Pending = false;
        quint64 Time = 0;
        int Key = 0;
        Qt::KeyboardModifiers Modifiers;
        bool Handled = false;
        bool Matches(const QKeyEvent* e) const
        {
            return Pending && e->timestamp() == Time && e->key() == Key && e->modifiers() == Modifiers;
        }
    } Offered;

public:
    LayerApplication(int& argc, char** argv)
        : QApplication(argc, argv)
    {
    }

    bool notify(QObject* receiver, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        // While a long job runs, its dialog alone takes input, and windows
        // repaint from what they hold without passing the hook.
        if (LongJobRunning()) {
            if (HeldByLongJob(receiver, e))
                return true;
            if (type == QEvent::Paint)
                return QApplication::notify(receiver, e);
        }
        if (type == QEvent::Paint && HandlingDepth == 0 && Application) {
            if (TControl* c = WindowControl(receiver)) {
                TMsg paint = StreamMessage(TControlImpl::Of(c)->handle, WM_PAINT, 0, 0);
                if (Application->DispatchMessage(paint))
                    return true;
            }
        }
        if (!IsInput(type))
            return QApplication::notify(receiver, e);
        HandlingMessage busy;
        if (!e->spontaneous() || !Application)
            return QApplication::notify(receiver, e);
        if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            // A key reaches the top-level window first and is then forwarded
            // to the focused window; only the second is the window's message.
            TControl* c = WindowControl(receiver);
            if (!c)
                return QApplication::notify(receiver, e);
            auto* key = static_cast<QKeyEvent*>(e);
            // A key press is first offered to the keyboard shortcuts, and a
            // shortcut that takes it leaves no key press behind: the press is
            // the hook's message when it is offered, and the key press that
            // may follow has been seen already.
            if (type == QEvent::KeyPress && Offered.Matches(key)) {
                const bool handled = Offered.Handled;
                Offered = {};
                if (handled)
                    return true;
                return QApplication::notify(receiver, e);
            }
            const bool handled = HookKey(TControlImpl::Of(c)->handle, key);
            if (type == QEvent::ShortcutOverride) {
                Offered = { true, key->timestamp(), key->key(), key->modifiers(), handled };
                // Taken by the hook, the press goes to no shortcut and is
                // then swallowed as a key press.
                if (handled) {
                    e->accept();
                    return true;
                }
            } else if (handled) {
                return true;
            }
        }
        return QApplication::notify(receiver, e);
    }
};

} // namespace

bool platform::detail::IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

namespace {

bool DispatchPaint(HWND wnd)
{
    if (HandlingDepth > 0 || !Application || LongJobRunning())
        return false;
    TMsg paint = StreamMessage(wnd, WM_PAINT, 0, 0);
    return Application->DispatchMessage(paint);
}

bool DispatchMouse(TControl* control, QWidget* widget, QMouseEvent* e, QPoint origin);

// The windows below hand their repaints and mouse messages to the hook
// through these.
const MessageHooks ApplicationHooks { &DispatchPaint, &DispatchMouse };

} // namespace

platform::detail::HandlingMessage::HandlingMessage() { ++HandlingDepth; }
platform::detail::HandlingMessage::~HandlingMessage() { --HandlingDepth; }

TApplication::TApplication()
    : TComponent(nullptr)
{
    RegisterMessageHooks(&ApplicationHooks);
}

TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    if (QApplication::instance())
        return;
    // The desktop's scale is followed, rounded to a whole factor, so that
    // each of the editor's pixels is a whole block of screen pixels and a
    // glyph window's drawn shape stays its hit area. QT_SCALE_FACTOR, when
    // given, is the whole factor, whatever the desktop says.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") && qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // Qt aborts the process when it cannot open its display; a library
    // exception can still be reported.
    if (const std::string problem = DisplayProblem(); !problem.empty())
        throw Exception(problem);
    ProvideRuntimeDirectory();
    NoteStartedXDisplay(ArgCount, Args);
    static int argc = 1;
    static char name[] = "curve-editor";
    static char* argv[] = { name, nullptr };
    if (ArgCount > 0 && Args) {
        argc = ArgCount;
        new LayerApplication(argc, Args);
    } else {
        new LayerApplication(argc, argv);
    }
    ReleaseDisplayProbe();
    QApplication::setQuitOnLastWindowClosed(false);
    // Desktops match the window to its installed desktop entry and icon.
    QGuiApplication::setDesktopFileName("curve-editor");
    SetApplicationIcon();
    qApp->installEventFilter(new PointerToPixel(qApp));
}

void TApplication::Run()
{
    Initialize();
    FTerminated = false;
    if (FMainForm) {
        FMainForm->Show();
        if (QWidget* w = TControlImpl::Of(FMainForm)->widget) {
            RaiseWidget(w);
            w->activateWindow();
        }
        if (!FTerminated)
            QApplication::exec();
    }
    // The forms go last created first, each with its OnDestroy before its
    // components are freed.
    while (ComponentCount() > 0)
        DestroyComponent(Components(ComponentCount() - 1));
    FMainForm = nullptr;
}

void TApplication::Terminate()
{
    FTerminated = true;
    if (QApplication::instance())
        QApplication::quit();
}

void TApplication::ProcessMessages()
{
    if (!QApplication::instance())
        return;
    // What waits in the queue is taken from it here, repaints included, as
    // if the message loop ran, whatever message is being handled meanwhile.
    const int depth = HandlingDepth;
    HandlingDepth = 0;
    QApplication::processEvents();
    HandlingDepth = depth;
}

void TApplication::ShowException(const std::exception* e)
{
    std::string text = e ? e->what() : "";
    MessageBox(text, Title, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject*)
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // The command that ran out of memory stopped where it was; nothing
        // it had not finished was put in place.
        ReportOutOfMemory("Out of memory: the last command could not be finished.");
    } catch (const std::exception& e) {
        ShowException(&e);
    } catch (...) {
        Exception empty("");
        ShowException(&empty);
    }
}

namespace {

// The window handed the keyboard back last. Activation is asked for, not
// done at once, so a dialog that follows another at once (a message after a
// file dialog) finds no active window yet and takes this one.
QPointer<QWidget> LastReactivated;

} // namespace

platform::detail::KeepActiveWindow::KeepActiveWindow()
    : Window(QApplication::activeWindow())
{
    if (!Window && LastReactivated && LastReactivated->isVisible())
        Window = LastReactivated;
}

platform::detail::KeepActiveWindow::~KeepActiveWindow()
{
    if (Window && Window->isVisible() && QApplication::activeWindow() != Window) {
        Window->activateWindow();
        LastReactivated = Window;
    }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags)
{
    if (::MessageBoxHook)
        return ::MessageBoxHook(text, caption, flags);
    // Without a screen to show a dialog on, the report goes to the error
    // stream instead of blocking on a window nobody can see.
    auto* gui = qobject_cast<QApplication*>(QApplication::instance());
    if (!gui || QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
        // A question nobody can answer keeps things as they are.
        return (flags & 0x000F) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
    }
    const platform::detail::KeepActiveWindow keep;
    QMessageBox box;
    platform::detail::SetUpMessageBox(box, text, caption, flags);
    const int answer = box.exec();
    if ((flags & 0x000F) != MB_YESNOCANCEL)
        return IDOK;
    return answer == QMessageBox::Yes ? IDYES : answer == QMessageBox::No ? IDNO : IDCANCEL;
}

bool TApplication::DispatchMessage(TMsg& msg)
{
    if (!OnMessage)
        return false;
    bool handled = false;
    TMessageEvent hook = OnMessage;
    SafeCall([&] { hook(msg, handled); });
    return handled;
}

void SafeCall(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        if (Application)
            Application->HandleException(nullptr);
    }
}

namespace {

struct ViewedPoint {
    bool inView = false;
    bool onPanel = false;
    QPoint local;
    QPoint global;
};

// A mouse position on a panel with a view, or on a window on it, is handed
// on as the position in the drawing it points at: the drags, the readout
// and the hit tests work in the drawing's pixels whatever the view.
ViewedPoint ThroughParentView(TControl* control, QWidget* widget, QPoint local)
{
    ViewedPoint p;
    if (!AnyWindowView())
        return p;
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        TControl* c = WindowControl(w);
        const TViewMap* view = c ? WindowView(TControlImpl::Of(c)->handle) : nullptr;
        if (!view)
            continue;
        const QPoint onPanel = widget->mapTo(w, local);
        const TPoint d = view->ToDrawing(TPoint(onPanel.x(), onPanel.y()));
        p.inView = true;
        p.onPanel = c == control;
        p.local = QPoint(d.x, d.y);
        p.global = w->mapToGlobal(p.local);
        return p;
    }
    return p;
}

bool DispatchMouse(TControl* control, QWidget* widget, QMouseEvent* e, QPoint origin)
{
    if (!Application || !TControlImpl::Of(control)->handle)
        return false;
    TMsg msg;
    msg.hwnd = TControlImpl::Of(control)->handle;
    const Qt::MouseButton button = e->button();
    auto pick = [&](UINT left, UINT right, UINT middle) -> UINT {
        switch (button) {
        case Qt::LeftButton:
            return left;
        case Qt::RightButton:
            return right;
        case Qt::MiddleButton:
            return middle;
        default:
            return 0;
        }
    };
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        msg.message = pick(WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN);
        break;
    case QEvent::MouseButtonRelease:
        msg.message = pick(WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP);
        break;
    case QEvent::MouseButtonDblClick:
        msg.message = pick(WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK);
        break;
    case QEvent::MouseMove:
        msg.message = WM_MOUSEMOVE;
        break;
    default:
        return false;
    }
    if (msg.message == 0)
        return false;
    const Qt::MouseButtons buttons = e->buttons();
    const Qt::KeyboardModifiers mods = e->modifiers();
    WPARAM w = 0;
    if (buttons & Qt::LeftButton)
        w |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        w |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        w |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        w |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        w |= MK_CONTROL;
    msg.wParam = w;
    QPoint local = e->position().toPoint();
    QPoint global = widget->mapToGlobal(local);
    if (const ViewedPoint viewed = ThroughParentView(control, widget, local); viewed.inView) {
        // The panel's own messages say where the pointer is in the drawing,
        // a window's its place in the window, which keeps its size.
        global = viewed.global;
        if (viewed.onPanel)
            local = viewed.local;
    }
    msg.lParam = MAKELPARAM(local.x() - origin.x(), local.y() - origin.y());
    msg.time = static_cast<DWORD>(e->timestamp());
    msg.pt = TPoint(global.x(), global.y());
    StreamPos = msg.pt;
    StreamTime = msg.time;
    return Application->DispatchMessage(msg);
}

} // namespace
