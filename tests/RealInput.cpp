#include "tests/RealInput.h"

#include "platform/internal.h"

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

void RealInput::TypeSpace(TWinControl* focus)
{
    focus->Impl()->widget->setFocus();
    QTest::keyClick(WindowOf(Window), Qt::Key_Space);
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
