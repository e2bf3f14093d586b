#include "vcl.h"
#include "window/surface.h"

#include <QKeySequence>
#include <QShortcut>

using namespace platform::detail;

struct TAction::Impl {
    QPointer<QShortcut> shortcut;
};

TAction::TAction(TComponent* owner) : TComponent(owner), FImpl(std::make_unique<Impl>()) {}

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
    int key = v & 0xFF;
    if (v & scCtrl)
        key |= Qt::CTRL;
    if (v & scShift)
        key |= Qt::SHIFT;
    auto* shortcut = new QShortcut(QKeySequence(key), window);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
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
