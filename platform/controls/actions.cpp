#include "vcl.h"
#include "window/surface.h"

#include <QKeySequence>
#include <QShortcut>

using namespace platform::detail;

namespace {

// Letters and digits are their own virtual keys and Qt's; the other keys a
// shortcut may name are translated.
int QtKey(int virtualKey)
{
    switch (virtualKey) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_DELETE:
        return Qt::Key_Delete;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    default:
        break;
    }
    if (virtualKey >= static_cast<int>(VK_F1) && virtualKey < static_cast<int>(VK_F1) + 12)
        return Qt::Key_F1 + (virtualKey - static_cast<int>(VK_F1));
    return virtualKey;
}

bool IsArrow(int virtualKey) { return virtualKey >= static_cast<int>(VK_LEFT) && virtualKey <= static_cast<int>(VK_DOWN); }

} // namespace

struct TAction::Impl {
    QPointer<QShortcut> shortcut;
};

TAction::TAction(TComponent* owner)
    : TComponent(owner)
    , FImpl(std::make_unique<Impl>())
{
}

TAction::~TAction()
{
    if (FImpl->shortcut)
        delete FImpl->shortcut.data();
}

void TAction::SetShortCut(TShortCut v)
{
    FShortCut = v;
    if (FImpl->shortcut)
        delete FImpl->shortcut.data();
    auto* form = dynamic_cast<TForm*>(Owner());
    if (!form || v == 0)
        return;
    form->HandleNeeded();
    QWidget* window = TControlImpl::Of(form)->Materialise();
    if (!window)
        return;
    int key = QtKey(v & 0xFF);
    if (v & scCtrl)
        key |= Qt::CTRL;
    if (v & scShift)
        key |= Qt::SHIFT;
    auto* shortcut = new QShortcut(QKeySequence(key), window);
    shortcut->setContext(Qt::WindowShortcut);
    // A held arrow key goes on moving, as it does in any editor; every other
    // command runs once per press.
    shortcut->setAutoRepeat(IsArrow(v & 0xFF));
    QObject::connect(shortcut, &QShortcut::activated, [this] { SafeCall([this] { Execute(); }); });
    FImpl->shortcut = shortcut;
}

bool TAction::Execute()
{
    if (!OnExecute)
        return false;
    OnExecute(this);
    return true;
}
