#include "app/app.h"
#include "controls/forms.h"
#include "controls/view.h"
#include "gdi/convert.h"
#include "gdi/dc.h"
#include "gdi/handles.h"
#include "gdi/view.h"
#include "testing.h"
#include "vcl_accessible.h"
#include "window/covering.h"
#include "window/messages.h"
#include "window/presentation.h"
#include "window/retained.h"
#include "window/surface.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include <algorithm>
#include <unordered_map>

using namespace platform::detail;

namespace {

// Paints the control's own look (colour, bevels, shape) at the size of what
// the painter paints on.
void PaintControlLook(TControl* control, QPainter& painter);

// Links a widget back to its control; cleared when the control goes first.
struct ControlLink {
    TControl* control = nullptr;
};

// The view of the parent of a widget that stands on a window with a view.
const TViewMap* ParentView(const TControl* control)
{
    TWinControl* parent = control->GetParent();
    QWidget* w = TControlImpl::Of(control)->widget;
    if (!parent || !w || w->isWindow() || !TControlImpl::Of(parent)->handle)
        return nullptr;
    return WindowView(TControlImpl::Of(parent)->handle);
}

template <class Base> class Hooked : public Base, public ControlLink {
public:
    template <class... A>
    explicit Hooked(TControl* c, A&&... args)
        : Base(std::forward<A>(args)...)
    {
        control = c;
        this->setMouseTracking(true);
    }

protected:
    // Each mouse message goes to the application's hook first, exactly once,
    // then to the widget's own handling unless the hook marked it handled.
    // A double click that the base class turns into a second press call
    // reaches mousePressEvent with its own type; it was hooked already.
    bool Before(QMouseEvent* e, QEvent::Type expected)
    {
        if (!control)
            return false;
        if (e->type() != expected)
            return true;
        return !HookMouse(control, this, e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        Guard g;
        QPointer<QWidget> self(this);
        if (Before(e, QEvent::MouseButtonPress) && self && control)
            Base::mousePressEvent(e);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        Guard g;
        QPointer<QWidget> self(this);
        if (Before(e, QEvent::MouseButtonRelease) && self && control)
            Base::mouseReleaseEvent(e);
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        Guard g;
        QPointer<QWidget> self(this);
        if (Before(e, QEvent::MouseButtonDblClick) && self && control)
            Base::mouseDoubleClickEvent(e);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        Guard g;
        QPointer<QWidget> self(this);
        if (Before(e, QEvent::MouseMove) && self && control)
            Base::mouseMoveEvent(e);
        e->accept();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        Base::resizeEvent(e);
        if (!control)
            return;
        TControlImpl* impl = TControlImpl::Of(control);
        if (impl->hasSurface)
            impl->ResizeSurface();
        if (auto* wc = dynamic_cast<TWinControl*>(control))
            wc->Realign();
        // The program hears of a size that changes during a long job (the
        // window manager resizes while the job's dialog is up) once the
        // job has ended.
        if (LongJobRunning()) {
            AfterLongJob([self = QPointer<QWidget>(this), this] {
                if (self && control && control->OnResize)
                    control->OnResize(control);
            });
            return;
        }
        if (control && control->OnResize)
            control->OnResize(control);
    }
    void closeEvent(QCloseEvent* e) override
    {
        if (auto* form = dynamic_cast<TForm*>(control); form && !form->CloseQuery()) {
            e->ignore();
            return;
        }
        Base::closeEvent(e);
        if (control && Application && control == Application->MainForm())
            Application->Terminate();
    }

    struct Guard {
        Guard() { ++DispatchDepth; }
        ~Guard() { --DispatchDepth; }
    };
};

// The plain window of forms and panels: shows its surface, or paints its
// own look when nothing has drawn on it.
class SurfaceWidget : public Hooked<QWidget> {
public:
    SurfaceWidget(TControl* c, QWidget* parent)
        : Hooked<QWidget>(c, parent)
    {
    }
    ~SurfaceWidget() override { ForgetCovering(this); }

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            CoveringChanged(this);
            break;
        default:
            break;
        }
        return Hooked<QWidget>::event(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        if (control)
            PaintControl(control, this, e);
    }
    // The mouse goes to a window of the control's own when one lies under
    // the pointer or holds the mouse.
    bool ToOwnWindow(QMouseEvent* e)
    {
        Guard g;
        return control && RouteMouseToOwn(control, this, e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        ViewMouse(this, e);
        if (ToOwnWindow(e))
            e->accept();
        else
            Hooked<QWidget>::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        ViewMouse(this, e);
        if (ToOwnWindow(e))
            e->accept();
        else
            Hooked<QWidget>::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (ToOwnWindow(e))
            e->accept();
        else
            Hooked<QWidget>::mouseDoubleClickEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        ViewMouse(this, e);
        if (ToOwnWindow(e))
            e->accept();
        else
            Hooked<QWidget>::mouseMoveEvent(e);
    }
    // A panel that shows its drawing through a view zooms and scrolls with
    // the wheel; elsewhere the wheel goes on as Qt sends it.
    void wheelEvent(QWheelEvent* e) override
    {
        if (!ViewWheel(this, e))
            Hooked<QWidget>::wheelEvent(e);
    }
};

class ButtonWidget : public Hooked<QPushButton> {
public:
    ButtonWidget(TControl* c, QWidget* parent)
        : Hooked<QPushButton>(c, parent)
    {
    }
};

class LabelWidget : public Hooked<QLabel> {
public:
    LabelWidget(TControl* c, QWidget* parent)
        : Hooked<QLabel>(c, parent)
    {
    }
};

// A shape has no window of its own on the original platform; its widget
// lets the mouse through to the window beneath.
class ShapeWidget : public QWidget, public ControlLink {
public:
    ShapeWidget(TControl* c, QWidget* parent)
        : QWidget(parent)
    {
        control = c;
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!control)
            return;
        QPainter p(this);
        PaintControlLook(control, p);
    }
};

// What assistive tools are told about the controls that were described,
// kept by control because a widget is made only when it is first needed.
struct Description {
    QAccessible::Role role;
    QString name;
};
std::unordered_map<const TControl*, Description> Descriptions;

class DescribedWidget : public QAccessibleWidget {
public:
    DescribedWidget(QWidget* w, QAccessible::Role role, QString name)
        : QAccessibleWidget(w, role)
        , Name(std::move(name))
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Name;
        return QAccessibleWidget::text(t);
    }

private:
    QString Name;
};

// Qt takes a plain widget for a filler; a form that stands as a window of
// the desktop is a window (a frame to assistive tools), and a described
// control is what it was described as. Other widgets keep Qt's own view.
QAccessibleInterface* AccessibleControl(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* link = dynamic_cast<ControlLink*>(object);
    if (!link || !link->control)
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (const auto found = Descriptions.find(link->control); found != Descriptions.end())
        return new DescribedWidget(widget, found->second.role, found->second.name);
    if (widget->isWindow() && dynamic_cast<TForm*>(link->control))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

void InstallAccessibleControls()
{
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleControl);
        return true;
    }();
    (void)installed;
}

bool IsSurfaceWidget(const QWidget* w) { return dynamic_cast<const SurfaceWidget*>(w) != nullptr; }

TControl* ControlOfWidget(QObject* object)
{
    // A shape is drawn as part of its parent's window and has no window of
    // its own.
    if (!object || !object->isWidgetType() || dynamic_cast<ShapeWidget*>(object))
        return nullptr;
    auto* link = dynamic_cast<ControlLink*>(object);
    if (!link || !link->control || !TControlImpl::Of(link->control)->handle)
        return nullptr;
    return link->control;
}

// What window/ asks of the controls; every widget it asks about is made by a
// control, so the first control registers them.
const ControlCalls ControlsForWindows { &ControlOfWidget, &IsSurfaceWidget, &PaintControlLook };

} // namespace

void DescribeForAssistiveTools(TControl* control, TAccessibleRole role, const std::string& name)
{
    if (!control)
        return;
    InstallAccessibleControls();
    QAccessible::Role qtRole = QAccessible::Canvas;
    switch (role) {
    case TAccessibleRole::Canvas:
        qtRole = QAccessible::Canvas;
        break;
    case TAccessibleRole::ToolBar:
        qtRole = QAccessible::ToolBar;
        break;
    case TAccessibleRole::Graphic:
        qtRole = QAccessible::Graphic;
        break;
    }
    Descriptions[control] = { qtRole, QString::fromStdString(name) };
}

namespace platform::detail {

int DispatchDepth = 0;

void DisposeWidget(QWidget* widget)
{
    if (!widget)
        return;
    ForgetRaises(widget);
    if (auto* link = dynamic_cast<ControlLink*>(widget))
        link->control = nullptr;
    // Only the layer's own connection goes: Qt's own (the accessibility
    // cache listens for destroyed()) must still see the widget die, or every
    // window ever shown leaves an entry behind.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
    widget->hide();
    if (DispatchDepth > 0)
        widget->deleteLater();
    else
        delete widget;
}

void PaintControl(TControl* control, QWidget* widget, QPaintEvent* event)
{
    QPainter p(widget);
    TControlImpl* impl = TControlImpl::Of(control);
    const QRect r = event ? event->rect() : widget->rect();
    if (impl->hasSurface) {
        ResolveFrame(impl);
        p.drawImage(r.topLeft(), impl->surface, r);
    } else {
        PaintControlLook(control, p);
    }
    PaintViewBars(control, p);
    CompositeChildren(impl, p, event ? event->region() : QRegion(r));
}

} // namespace platform::detail

// ----- TComponent --------------------------------------------------------

void TPersistent::Assign(const TPersistent*) { }

TComponent::TComponent(TComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // What a component owns goes with it, the last created first.
    while (!FComponents.empty())
        DestroyComponent(FComponents.back());
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void DestroyComponent(TComponent* component)
{
    if (!component)
        return;
    component->BeforeDestruction();
    delete component;
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EInvalidOperation("Component index out of bounds (" + std::to_string(index) + ")");
    return *std::next(FComponents.begin(), index);
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : FComponents)
        if (!name.empty() && c->Name == name)
            return c;
    return nullptr;
}

bool TComponent::SetEvent(const std::string&, TNotifyEvent) { return false; }

void TComponent::InsertComponent(TComponent* c)
{
    c->FOwner = this;
    c->FOwnerPos = FComponents.insert(FComponents.end(), c);
}

void TComponent::RemoveComponent(TComponent* c)
{
    if (c->FOwner != this)
        return;
    FComponents.erase(c->FOwnerPos);
    c->FOwner = nullptr;
}

// ----- TControl ------------------------------------------------------------

TControl::TControl(TComponent* owner)
    : TComponent(owner)
    , Font(new TFont)
    , FImpl(std::make_unique<TControlImpl>())
{
    RegisterControls(&ControlsForWindows);
    FImpl->control = this;
    Font->OnChange = [this] {
        if (FImpl->widget)
            FImpl->widget->setFont(ToQFont(*Font));
    };
}

TControl::~TControl()
{
    Descriptions.erase(this);
    if (FParent) {
        FParent->FControls.erase(FParentPos);
        FParent = nullptr;
    }
    if (FImpl->region) {
        UnregisterRegion(FImpl->region);
        FImpl->region = nullptr;
    }
    if (FImpl->handle) {
        UnregisterWindow(FImpl->handle);
        FImpl->handle = nullptr;
    }
    ForgetSurface(FImpl.get());
    ForgetFrame(FImpl.get());
    DetachOwn(FImpl.get());
    if (FImpl->host)
        ForgetHost(FImpl.get());
    DisposeWidget(FImpl->widget);
    delete Font;
}

void TControl::EnsureWidget()
{
    // A window of its parent's own needs no widget.
    if (FImpl->widget || FImpl->own || !WantsWidget())
        return;
    if (FParent) {
        FParent->FImpl->Materialise();
        FParent->EnsureWidget();
        if (!FParent->FImpl->widget)
            return;
    }
    // A new window goes on top of the raises asked for before it.
    SettleStackingNow();
    CreateWidget();
    QWidget* w = FImpl->widget;
    if (!w)
        return;
    if (!FImpl->handle)
        FImpl->handle = RegisterWindow(this);
    w->setFont(ToQFont(*Font));
    ApplyGeometry();
    if (FCursor != crDefault)
        w->setCursor(ToCursorShape(FCursor));
    SetCaption(FCaption);
    w->setVisible(FVisible);
}

void TControl::CreateWidget()
{
    QWidget* parent = FParent ? FParent->FImpl->widget.data() : nullptr;
    FImpl->widget = new SurfaceWidget(this, parent);
}

void TControl::ApplyGeometry()
{
    if (FImpl->own) {
        // Sizes stop where a widget's do.
        FWidth = std::clamp(FWidth, 0, QWIDGETSIZE_MAX);
        FHeight = std::clamp(FHeight, 0, QWIDGETSIZE_MAX);
        const QSize was = FImpl->own->geometry.size();
        OwnSetGeometry(FImpl.get(), QRect(FLeft, FTop, FWidth, FHeight));
        if (was == QSize(FWidth, FHeight))
            return;
        // As a widget's resize event does.
        if (FImpl->hasSurface)
            FImpl->ResizeSurface();
        if (auto* wc = dynamic_cast<TWinControl*>(this))
            wc->Realign();
        if (OnResize)
            OnResize(this);
        return;
    }
    if (QWidget* w = FImpl->widget) {
        int fw = HasFrame() ? FrameWidth : 0, fh = HasFrame() ? FrameHeight : 0;
        // For a window, move() places the frame and x() reads it back, so
        // Left and Top stay what they were set to.
        w->resize(std::max(0, FWidth - fw), std::max(0, FHeight - fh));
        if (const TViewMap* view = ParentView(this))
            w->move(PlacedThroughView(*view, FParent->FImpl->handle, this, QRect(FLeft, FTop, FWidth, FHeight)).topLeft());
        else
            w->move(FLeft, FTop);
    }
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent)
        return;
    SettleStackingNow();
    if (FParent)
        FParent->FControls.erase(FParentPos);
    TWinControl* old = FParent;
    FParent = parent;
    if (parent) {
        FParentPos = parent->FControls.insert(parent->FControls.end(), this);
        if (!dynamic_cast<TForm*>(this))
            Font->Assign(parent->Font);
    }
    if (FImpl->composited && !FImpl->widget) {
        // A window of the parent's own, on top of its stacking; taken off
        // its parent, it does not pop up as a window of its own.
        DetachOwn(FImpl.get());
        if (parent) {
            // A child window has its handle from the start, as a widget's.
            if (!FImpl->handle)
                FImpl->handle = RegisterWindow(this);
            FWidth = std::clamp(FWidth, 0, QWIDGETSIZE_MAX);
            FHeight = std::clamp(FHeight, 0, QWIDGETSIZE_MAX);
            AttachOwn(this, parent, FLeft, FTop, FWidth, FHeight, FVisible, FCursor);
            if (FImpl->hasSurface)
                FImpl->ResizeSurface();
        } else {
            FVisible = false;
        }
    } else if (QWidget* w = FImpl->widget) {
        bool shown = !w->isHidden();
        QPoint pos = w->pos();
        if (parent) {
            parent->FImpl->Materialise();
            parent->EnsureWidget();
            w->setParent(parent->FImpl->widget);
            w->move(pos);
            w->setVisible(shown);
        } else {
            // A control taken off its parent does not pop up as a window
            // of its own.
            w->setParent(nullptr);
            w->move(pos);
            w->setVisible(false);
        }
    } else if (parent) {
        EnsureWidget();
    }
    // Only aligned controls change their siblings' layout.
    if (FAlign != alNone) {
        if (old)
            old->Realign();
        if (parent)
            parent->Realign();
    }
}

// A widget on a parent with a view stands where the view shows its place,
// and its place stays the one it was given.
int TControl::GetLeft() const { return FImpl->widget && !ParentView(this) ? FImpl->widget->x() : FLeft; }
int TControl::GetTop() const { return FImpl->widget && !ParentView(this) ? FImpl->widget->y() : FTop; }
int TControl::GetWidth() const { return FImpl->widget ? FImpl->widget->width() + (HasFrame() ? FrameWidth : 0) : FWidth; }
int TControl::GetHeight() const { return FImpl->widget ? FImpl->widget->height() + (HasFrame() ? FrameHeight : 0) : FHeight; }

void TControl::SetBounds(int left, int top, int width, int height)
{
    FLeft = SaturateCoordinate(left);
    FTop = SaturateCoordinate(top);
    FWidth = width;
    FHeight = height;
    ApplyGeometry();
    if (FParent && FAlign != alNone)
        FParent->Realign();
}

void TControl::SetLeft(int v) { SetBounds(v, GetTop(), GetWidth(), GetHeight()); }
void TControl::SetTop(int v) { SetBounds(GetLeft(), v, GetWidth(), GetHeight()); }
void TControl::SetWidth(int v) { SetBounds(GetLeft(), GetTop(), v, GetHeight()); }
void TControl::SetHeight(int v) { SetBounds(GetLeft(), GetTop(), GetWidth(), v); }

int TControl::GetClientWidth() const
{
    return FImpl->widget ? FImpl->widget->width() : std::max(0, FWidth - (HasFrame() ? FrameWidth : 0));
}
int TControl::GetClientHeight() const
{
    return FImpl->widget ? FImpl->widget->height() : std::max(0, FHeight - (HasFrame() ? FrameHeight : 0));
}
TRect TControl::GetClientRect() const { return TRect(0, 0, GetClientWidth(), GetClientHeight()); }

// Visible is the window's own state: whatever showed or hid the window last
// (a property, Show, SetWindowPos) is what Visible reads.
bool TControl::GetVisible() const { return FImpl->widget ? !FImpl->widget->isHidden() : FVisible; }

void TControl::SetVisible(bool v)
{
    // A window of its parent's own reads as it stands: shown again or
    // hidden again, it returns before it looks at the window, which a
    // double click over thousands of hidden windows would pay for each
    // (a hidden window never holds the mouse, so there is none to lose).
    if (FVisible == v && FImpl->own && platform::Optimised(platform::QuietOwnWindows))
        return;
    FVisible = v;
    if (FImpl->own) {
        OwnSetVisible(FImpl.get(), v);
    } else if (QWidget* w = FImpl->widget) {
        // A child window shown or hidden already, and said so explicitly,
        // is left as it is by Qt too.
        if (platform::Optimised(platform::QuietRestack) && !w->isWindow() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)
            && w->isHidden() == !v)
            return;
        w->setVisible(v);
        if (v && dynamic_cast<TForm*>(this) && w->isWindow())
            RaiseWidget(w);
    } else if (v) {
        EnsureWidget();
    }
}

void TControl::SetAlign(TAlign v)
{
    FAlign = v;
    if (FParent)
        FParent->Realign();
}

void TControl::SetColor(TColor v)
{
    FColor = v;
    if (QWidget* w = FImpl->widget)
        CoveringChanged(w);
    Invalidate();
}

void TControl::SetCursor(TCursor v)
{
    FCursor = v;
    if (FImpl->own)
        OwnSetCursor(FImpl.get(), v);
    if (QWidget* w = FImpl->widget) {
        if (v == crDefault)
            w->unsetCursor();
        else
            w->setCursor(ToCursorShape(v));
    }
}

void TControl::SetCaption(std::string v)
{
    FCaption = std::move(v);
    QWidget* w = FImpl->widget;
    if (!w)
        return;
    QString text = QString::fromStdString(FCaption);
    if (auto* b = dynamic_cast<QPushButton*>(w)) {
        b->setText(text);
    } else if (auto* l = dynamic_cast<QLabel*>(w)) {
        l->setText(text);
        auto* st = dynamic_cast<TStaticText*>(this);
        if (st && st->AutoSize) {
            int width = l->fontMetrics().horizontalAdvance(text) + 2;
            l->resize(std::max(width, 1), l->height());
            FWidth = l->width();
        }
    } else if (w->isWindow()) {
        w->setWindowTitle(text);
    }
}

void TControl::BringToFront()
{
    if (FImpl->own) {
        // As below: stay-on-top forms keep their place above the rest.
        auto* form = dynamic_cast<TForm*>(this);
        if (!(form && form->FormStyle == fsStayOnTop)) {
            SettleStackingNow();
            if (TControlImpl* lowest = OwnLowestStayOnTop(FImpl.get())) {
                OwnStackUnder(FImpl.get(), lowest);
                return;
            }
        }
        if (platform::Optimised(platform::QuietRestack))
            DeferOwnRaise(FImpl.get());
        else
            OwnRaise(FImpl.get());
        return;
    }
    QWidget* w = FImpl->widget;
    if (!w)
        return;
    // Stay-on-top forms among the siblings keep their place above the rest:
    // anything else comes to the front only as far as the lowest of them.
    auto* form = dynamic_cast<TForm*>(this);
    QWidget* parent = w->parentWidget();
    if (parent && !(form && form->FormStyle == fsStayOnTop)) {
        SettleStackingNow();
        for (QObject* o : parent->children()) {
            auto* link = dynamic_cast<ControlLink*>(o);
            auto* f = link ? dynamic_cast<TForm*>(link->control) : nullptr;
            if (f && f != this && f->FormStyle == fsStayOnTop) {
                w->stackUnder(static_cast<QWidget*>(o));
                return;
            }
        }
    }
    // A step raises every shown control-point window of every curve, which
    // mostly leaves them exactly where they were: put off until the step
    // is over, such raises cost nothing.
    if (parent && platform::Optimised(platform::QuietRestack)) {
        DeferRaise(w);
        return;
    }
    RaiseWidget(w);
}

void TControl::SendToBack()
{
    SettleStackingNow();
    if (FImpl->own)
        OwnLower(FImpl.get());
    else if (QWidget* w = FImpl->widget)
        w->lower();
}

void TControl::Refresh()
{
    if (FImpl->own) {
        // The parent paints the window: what changed is marked there.
        if (FImpl->hasSurface) {
            FImpl->RepaintSurface();
            OwnInvalidate(FImpl.get());
        } else if (!platform::Optimised(platform::QuietRestack)) {
            OwnInvalidate(FImpl.get());
        }
        return;
    }
    QWidget* w = FImpl->widget;
    if (!w)
        return;
    // A window with a surface repaints that surface at once, which is what
    // drawing and pixel reads see; the screen follows at the next paint,
    // together with whatever is drawn on it meanwhile.
    if (FImpl->hasSurface) {
        if (BeginRetainedFrame(FImpl.get()))
            return;
        if (platform::Optimised(platform::PartialPresentation)) {
            BeginSurfaceRepaint(FImpl.get());
            FImpl->RepaintSurface();
            return;
        }
        FImpl->RepaintSurface();
        w->update();
    } else if (w->isVisible() && !platform::Optimised(platform::QuietRestack)) {
        // Without a surface a window shows nothing but its own look, which
        // is on screen already: every change of that look or of what lies
        // over it asks for a repaint by itself.
        HandlingMessage asked;
        w->repaint();
    }
}

void TControl::Invalidate()
{
    if (FImpl->hasSurface)
        FImpl->RepaintSurface();
    if (FImpl->own)
        OwnInvalidate(FImpl.get());
    else if (QWidget* w = FImpl->widget)
        w->update();
}

bool TControl::SetEvent(const std::string& event, TNotifyEvent handler)
{
    if (event == "OnClick") {
        OnClick = handler;
        return true;
    }
    if (event == "OnResize") {
        OnResize = handler;
        return true;
    }
    return false;
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

// ----- TWinControl ---------------------------------------------------------

TWinControl::TWinControl(TComponent* owner)
    : TControl(owner)
{
}

TWinControl::~TWinControl()
{
    // Children outlive their parent's window only as windows of their own;
    // their owners delete them.
    while (!FControls.empty())
        FControls.back()->SetParent(nullptr);
}

HWND TWinControl::GetHandle()
{
    // A composited form keeps the handle it was given, with a widget or
    // without one: reading it needs no look at the widget's guard, which
    // a press that looks through thousands of windows would pay for each.
    if (FImpl->composited && FImpl->handle)
        return FImpl->handle;
    // A composited form has its handle before, and without, any widget.
    if (FImpl->composited && !FImpl->widget) {
        if (!FImpl->handle)
            FImpl->handle = RegisterWindow(this);
        return FImpl->handle;
    }
    if (!FImpl->widget) {
        if (FParent)
            EnsureWidget();
        if (!FImpl->widget) {
            SettleStackingNow();
            CreateWidget();
            if (FImpl->widget) {
                if (!FImpl->handle)
                    FImpl->handle = RegisterWindow(this);
                ApplyGeometry();
                FImpl->widget->setVisible(false);
            }
        }
    }
    return FImpl->handle;
}

bool TWinControl::HandleAllocated() const { return FImpl->handle != nullptr; }

TControl* TWinControl::Controls(int index) const
{
    if (index < 0 || index >= ControlCount())
        throw EInvalidOperation("Control index out of bounds (" + std::to_string(index) + ")");
    return *std::next(FControls.begin(), index);
}

TRect TWinControl::AlignRect() const { return GetClientRect(); }

void TWinControl::Realign()
{
    static thread_local int depth = 0;
    if (depth > 8)
        return;
    ++depth;
    TRect r = AlignRect();
    auto place = [&](TAlign which) {
        for (TControl* c : FControls) {
            if (c->FAlign != which || !c->GetVisible())
                continue;
            switch (which) {
            case alTop:
                c->SetBounds(r.Left, r.Top, r.Width(), c->GetHeight());
                r.Top += c->GetHeight();
                break;
            case alBottom:
                c->SetBounds(r.Left, r.Bottom - c->GetHeight(), r.Width(), c->GetHeight());
                r.Bottom -= c->GetHeight();
                break;
            case alLeft:
                c->SetBounds(r.Left, r.Top, c->GetWidth(), r.Height());
                r.Left += c->GetWidth();
                break;
            case alRight:
                c->SetBounds(r.Right - c->GetWidth(), r.Top, c->GetWidth(), r.Height());
                r.Right -= c->GetWidth();
                break;
            case alClient:
                c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
                break;
            default:
                break;
            }
        }
    };
    // Aligned children take their places in the class library's order.
    for (TAlign a : { alTop, alBottom, alLeft, alRight, alClient })
        place(a);
    --depth;
}

// ----- TPanel ------------------------------------------------------------

TPanel::TPanel(TComponent* owner)
    : TWinControl(owner)
{
}

void TPanel::SetBevelInner(TBevelCut v)
{
    FBevelInner = v;
    Invalidate();
    Realign();
}

void TPanel::SetBevelOuter(TBevelCut v)
{
    FBevelOuter = v;
    Invalidate();
    Realign();
}

TRect TPanel::AlignRect() const
{
    TRect r = GetClientRect();
    int inset = (FBevelOuter != bvNone ? BevelWidth : 0) + (FBevelInner != bvNone ? BevelWidth : 0);
    InflateRect(&r, -inset, -inset);
    return r;
}

// ----- TButton, TStaticText ----------------------------------------------

TButton::TButton(TComponent* owner)
    : TWinControl(owner)
{
}

void TButton::CreateWidget()
{
    auto* b = new ButtonWidget(this, FParent ? TControlImpl::Of(FParent)->widget.data() : nullptr);
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QPushButton::clicked, [this] { SafeCall([this] { Click(); }); });
    FImpl->widget = b;
}

TStaticText::TStaticText(TComponent* owner)
    : TWinControl(owner)
{
}

void TStaticText::CreateWidget()
{
    auto* l = new LabelWidget(this, FParent ? TControlImpl::Of(FParent)->widget.data() : nullptr);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FImpl->widget = l;
}

// ----- TShape --------------------------------------------------------------

TShape::TShape(TComponent* owner)
    : TGraphicControl(owner)
    , Pen(new TPen)
    , Brush(new TBrush)
{
    FWidth = 65;
    FHeight = 65;
    Pen->OnChange = [this] { Invalidate(); };
    Brush->OnChange = [this] { Invalidate(); };
}

TShape::~TShape()
{
    delete Pen;
    delete Brush;
}

void TShape::SetShape(TShapeType v)
{
    FShape = v;
    Invalidate();
}

void TShape::CreateWidget() { FImpl->widget = new ShapeWidget(this, FParent ? TControlImpl::Of(FParent)->widget.data() : nullptr); }

// ----- TForm -------------------------------------------------------------

TForm::TForm(TComponent* owner, const char* resource)
    : TWinControl(owner)
{
    FVisible = false;
    FColor = clBtnFace;
    FWidth = 320;
    FHeight = 240;
    // A composited form gets a widget only when it has to show as a window
    // of the desktop or hold widgets; as a child form it never does.
    FImpl->composited = platform::CurrentWindowBackEnd() == platform::WindowBackEnd::Composited;
    if (!FImpl->composited)
        EnsureWidget();
    if (resource)
        ReadFormResource(this, resource);
}

TForm::~TForm() { TForm::BeforeDestruction(); }

void TForm::BeforeDestruction()
{
    if (FDestroying)
        return;
    FDestroying = true;
    if (OnDestroy)
        SafeCall([this] { OnDestroy(this); });
}

bool TForm::HasFrame() const
{
    QWidget* w = FImpl->widget;
    bool topLevel = w ? w->isWindow() : FParent == nullptr;
    return topLevel && FBorderStyle != bsNone;
}

void TForm::CreateWidget()
{
    InstallAccessibleControls();
    QWidget* parent = FParent ? TControlImpl::Of(FParent)->widget.data() : nullptr;
    FImpl->widget = new SurfaceWidget(this, parent);
    // A form that stood without a widget takes what was set on it meanwhile.
    if (!parent && FBorderStyle == bsNone)
        FImpl->widget->setWindowFlag(Qt::FramelessWindowHint, true);
    if (!parent && FFormStyle == fsStayOnTop)
        FImpl->widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!parent && FAlphaBlend)
        FImpl->widget->setWindowOpacity(FAlphaBlendValue / 255.0);
}

void TForm::SetParent(TWinControl* parent)
{
    // Keep the outer size across the change of frame.
    int w = GetWidth(), h = GetHeight();
    TControl::SetParent(parent);
    FWidth = w;
    FHeight = h;
    ApplyGeometry();
}

void TForm::SetBorderStyle(TFormBorderStyle v)
{
    int w = GetWidth(), h = GetHeight();
    FBorderStyle = v;
    QWidget* widget = FImpl->widget;
    if (widget && widget->isWindow()) {
        bool shown = !widget->isHidden();
        widget->setWindowFlag(Qt::FramelessWindowHint, v == bsNone);
        widget->setVisible(shown);
    }
    FLeft = GetLeft();
    FTop = GetTop();
    FWidth = w;
    FHeight = h;
    ApplyGeometry();
}

void TForm::SetFormStyle(TFormStyle v)
{
    FFormStyle = v;
    if (FImpl->own) {
        if (v == fsStayOnTop) {
            SettleStackingNow();
            OwnRaise(FImpl.get());
        }
        return;
    }
    QWidget* w = FImpl->widget;
    if (!w)
        return;
    if (w->isWindow()) {
        bool shown = !w->isHidden();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, v == fsStayOnTop);
        w->setVisible(shown);
    } else if (v == fsStayOnTop) {
        SettleStackingNow();
        RaiseWidget(w);
    }
}

void TForm::SetTransparentColor(bool v)
{
    FTransparentColor = v;
    if (QWidget* w = FImpl->widget)
        CoveringChanged(w);
    Invalidate();
}

void TForm::SetTransparentColorValue(TColor v)
{
    FTransparentColorValue = v;
    if (QWidget* w = FImpl->widget)
        CoveringChanged(w);
    Invalidate();
}

void TForm::SetAlphaBlend(bool v)
{
    FAlphaBlend = v;
    if (QWidget* w = FImpl->widget; w && w->isWindow())
        w->setWindowOpacity(v ? FAlphaBlendValue / 255.0 : 1.0);
}

void TForm::SetAlphaBlendValue(BYTE v)
{
    FAlphaBlendValue = v;
    SetAlphaBlend(FAlphaBlend);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        SafeCall([&] { OnCloseQuery(this, canClose); });
    return canClose;
}

void TForm::Close()
{
    if (!CloseQuery())
        return;
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

bool TForm::SetEvent(const std::string& event, TNotifyEvent handler)
{
    if (event == "OnDestroy") {
        OnDestroy = handler;
        return true;
    }
    if (event == "OnCreate") {
        OnCreate = handler;
        return true;
    }
    return TControl::SetEvent(event, handler);
}

// ----- the controls' own look --------------------------------------------

namespace {

void PaintPlainLook(const TControl& control, QPainter* p)
{
    p->fillRect(QRect(QPoint(0, 0), p->device() ? QSize(p->device()->width(), p->device()->height()) : QSize()),
        QColor::fromRgb(ToRgb(control.GetColor())));
}

void PaintPanelLook(const TPanel& panel, QPainter* p)
{
    // The look is painted at the size of what it is painted on, which is
    // the old size when a resized surface compares against its old look.
    QPaintDevice* device = p->device();
    QRect all(0, 0, device ? device->width() : panel.GetClientWidth(), device ? device->height() : panel.GetClientHeight());
    p->fillRect(all, QColor::fromRgb(ToRgb(panel.GetColor())));
    auto bevel = [&](QRect r, TBevelCut cut) {
        if (cut == bvNone)
            return;
        QColor light = QColor::fromRgb(ToRgb(clBtnHighlight)), dark = QColor::fromRgb(ToRgb(clBtnShadow));
        if (cut == bvLowered)
            std::swap(light, dark);
        if (cut == bvSpace)
            light = dark = QColor::fromRgb(ToRgb(panel.GetColor()));
        for (int i = 0; i < panel.BevelWidth; ++i) {
            QRect b = r.adjusted(i, i, -i, -i);
            p->fillRect(QRect(b.left(), b.top(), b.width(), 1), light);
            p->fillRect(QRect(b.left(), b.top(), 1, b.height()), light);
            p->fillRect(QRect(b.left(), b.bottom(), b.width(), 1), dark);
            p->fillRect(QRect(b.right(), b.top(), 1, b.height()), dark);
        }
    };
    bevel(all, panel.GetBevelOuter());
    int outer = panel.GetBevelOuter() != bvNone ? panel.BevelWidth : 0;
    bevel(all.adjusted(outer, outer, -outer, -outer), panel.GetBevelInner());
}

void PaintShapeLook(const TShape& shape, QPainter* out)
{
    int w = shape.GetClientWidth(), h = shape.GetClientHeight();
    if (w <= 0 || h <= 0)
        return;
    // Drawn off-screen over the parent's colour so that the pen's raster
    // operation has pixels to work on.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToRgb(shape.GetParent() ? shape.GetParent()->GetColor() : clBtnFace));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QRect r(0, 0, w, h);
    if (shape.GetShape() == stCircle || shape.GetShape() == stSquare || shape.GetShape() == stRoundSquare) {
        int d = std::min(w, h);
        r = QRect((w - d) / 2, (h - d) / 2, d, d);
    }
    int pw = std::max(1, shape.Pen->Width());
    QRect inner = r.adjusted(pw / 2, pw / 2, -(pw + 1) / 2, -(pw + 1) / 2);
    bool ellipse = shape.GetShape() == stCircle || shape.GetShape() == stEllipse;
    if (shape.Brush->Style() == bsSolid) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(ToRgb(shape.Brush->Color)));
        if (ellipse)
            p.drawEllipse(inner);
        else
            p.drawRect(inner);
    }
    if (shape.Pen->Style() != psClear) {
        QPen pen(QColor::fromRgb(ToRgb(shape.Pen->Color)));
        pen.setWidth(pw);
        switch (shape.Pen->Style()) {
        case psDash:
            pen.setDashPattern({ 6, 2 });
            break;
        case psDot:
            pen.setDashPattern({ 1, 1 });
            break;
        case psDashDot:
            pen.setDashPattern({ 3, 2, 1, 2 });
            break;
        case psDashDotDot:
            pen.setDashPattern({ 3, 1, 1, 1, 1, 1 });
            break;
        default:
            break;
        }
        switch (shape.Pen->Mode()) {
        case pmMergePenNot:
            p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
            break;
        case pmMask:
            p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            break;
        case pmXor:
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            break;
        case pmNot:
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            break;
        default:
            break;
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (ellipse)
            p.drawEllipse(inner);
        else
            p.drawRect(inner);
    }
    p.end();
    out->drawImage(0, 0, img);
}

} // namespace

namespace {

void PaintControlLook(TControl* control, QPainter& painter)
{
    if (auto* form = dynamic_cast<TForm*>(control)) {
        // With the colour key on, pixels of the key colour are see-through: a
        // form of that colour paints nothing and its parent shows instead.
        if (form->GetTransparentColor() && ColorToRGB(form->GetColor()) == ColorToRGB(form->GetTransparentColorValue())
            && form->GetParent())
            return;
        PaintPlainLook(*form, &painter);
    } else if (auto* panel = dynamic_cast<TPanel*>(control)) {
        PaintPanelLook(*panel, &painter);
    } else if (auto* shape = dynamic_cast<TShape*>(control)) {
        PaintShapeLook(*shape, &painter);
    } else {
        PaintPlainLook(*control, &painter);
    }
}

} // namespace

QWidget* platform::WidgetOf(const TControl* control) { return TControlImpl::Of(control)->widget; }

platform::AccessibleFacts platform::AccessibleOf(const TControl* control)
{
    QWidget* widget = WidgetOf(control);
    QAccessibleInterface* face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    if (!face)
        return {};
    return { QMetaEnum::fromType<QAccessible::Role>().valueToKey(face->role()), face->text(QAccessible::Name).toStdString() };
}
