#include "window/presentation.h"

#include "testing.h"
#include "window/covering.h"
#include "window/retained.h"
#include "window/surface.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

using namespace platform::detail;

// Work that a drag step would otherwise repeat for every window, done once
// when the step is over: raising windows that end where they stood, and
// handing the screen the whole panel when only a few pixels of it changed.
// Both are settled before anything can see them: before input is delivered,
// before a window is painted, and before the layer itself reads or changes
// the stacking.

namespace {

unsigned Enabled = platform::AllOptimisations;

// Raises asked for since the last settling, in the order asked.
// Plain pointers: a step puts off thousands of raises, and a widget that
// goes is taken off the list first (ForgetRaises).
std::vector<QWidget*> PendingRaises;
// Windows whose surface was repainted since the last settling, each with
// what the screen was last handed.
std::vector<TControlImpl*> PendingSurfaces;
bool SettlePosted = false;

bool Pending()
{
    return !PendingRaises.empty() || OwnRaisesPending() || OwnDirtPending() || !PendingSurfaces.empty() || FramesPending()
        || CoveringPending();
}

class SettleFilter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (!Pending())
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Enter:
        case QEvent::UpdateRequest:
        case QEvent::Expose:
            Settle();
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

void platform::detail::PostSettle()
{
    if (SettlePosted || !qApp)
        return;
    static SettleFilter* filter = [] {
        auto* f = new SettleFilter;
        f->setParent(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
    SettlePosted = true;
    QMetaObject::invokeMethod(
        qApp,
        [] {
            SettlePosted = false;
            Settle();
        },
        Qt::QueuedConnection);
}

namespace {

// The raises end with these windows on top in this order; when they are
// there already, raising them again would only move them away and back.
void SettleStacking()
{
    if (!DropOwnRaisesInPlace())
        SettleOwnRaises();
    if (PendingRaises.empty())
        return;
    std::vector<QWidget*> raises;
    raises.swap(PendingRaises);
    // Most often the raises name the top windows of one parent, once each
    // and in their order.
    if (QWidget* first = raises.front(); first->parentWidget()) {
        const QObjectList& children = first->parentWidget()->children();
        const std::size_t n = raises.size();
        if (n <= static_cast<std::size_t>(children.size())) {
            const qsizetype base = children.size() - static_cast<qsizetype>(n);
            bool inPlace = true;
            for (std::size_t k = 0; inPlace && k < n; ++k)
                inPlace = children[base + static_cast<qsizetype>(k)] == raises[k];
            if (inPlace)
                return;
        }
    }
    // Keep each window's last raise only: an earlier one is undone by it.
    std::unordered_map<QWidget*, std::size_t> last;
    for (std::size_t i = 0; i < raises.size(); ++i)
        last[raises[i]] = i;
    std::unordered_map<QWidget*, std::vector<QWidget*>> byParent;
    std::vector<QWidget*> parents;
    for (std::size_t i = 0; i < raises.size(); ++i) {
        QWidget* w = raises[i];
        if (last[w] != i || !w->parentWidget())
            continue;
        auto& list = byParent[w->parentWidget()];
        if (list.empty())
            parents.push_back(w->parentWidget());
        list.push_back(w);
    }
    for (QWidget* parent : parents) {
        const std::vector<QWidget*>& order = byParent[parent];
        const QObjectList& children = parent->children();
        bool inPlace = order.size() <= static_cast<std::size_t>(children.size());
        for (std::size_t k = 0; inPlace && k < order.size(); ++k)
            inPlace = children[children.size() - static_cast<qsizetype>(order.size() - k)] == order[k];
        if (inPlace)
            continue;
        for (QWidget* w : order)
            RaiseWidget(w);
    }
}

void SettleSurfaces()
{
    std::vector<TControlImpl*> surfaces;
    surfaces.swap(PendingSurfaces);
    for (TControlImpl* impl : surfaces) {
        impl->comparing = false;
        QWidget* w = impl->widget;
        if (!w)
            continue;
        const QImage& was = impl->shown;
        const QImage& now = impl->surface;
        const QRegion changed
            = was.size() == now.size() && was.format() == now.format() ? ChangedRows(was, now, now.rect()) : QRegion(now.rect());
        if (!changed.isEmpty())
            w->update(changed);
    }
}

} // namespace

namespace platform {

void SetOptimisations(unsigned which)
{
    // Whatever was put off is done first, under the rules it was put off by.
    detail::Settle();
    const bool covering = (Enabled ^ which) & SkipCoveredWindows;
    Enabled = which & AllOptimisations;
    if (covering)
        detail::CoveringSwitched();
}

void SetOptimisations(bool on) { SetOptimisations(on ? unsigned(AllOptimisations) : 0u); }

unsigned Optimisations() { return Enabled; }

bool Optimised(Optimisation which) { return (Enabled & which) != 0; }

} // namespace platform

namespace platform::detail {

QRegion ChangedRows(const QImage& before, const QImage& now, const QRect& area)
{
    constexpr int Band = 8;
    const int w = area.width();
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    std::vector<QRect> rects;
    for (int top = 0; top < area.height(); top += Band) {
        const int bottom = std::min(area.height(), top + Band);
        int left = w, right = -1;
        for (int y = top; y < bottom; ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(now.constScanLine(area.top() + y)) + area.left();
            if (std::memcmp(a, b, rowBytes) == 0)
                continue;
            int l = 0;
            while (a[l] == b[l])
                ++l;
            int r = w - 1;
            while (a[r] == b[r])
                --r;
            left = std::min(left, l);
            right = std::max(right, r);
        }
        if (right >= left)
            rects.emplace_back(area.left() + left, area.top() + top, right - left + 1, bottom - top);
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

void Settle()
{
    SettleStacking();
    SettleCovering();
    ResolveFrames();
    SettleSurfaces();
    SettleOwnDirt();
}

void SettleStackingNow() { SettleStacking(); }

void RaiseWidget(QWidget* widget)
{
    if (widget->isWindow()) {
        const QString platform = QGuiApplication::platformName();
        if (platform == "offscreen" || platform == "minimal")
            return;
    }
    widget->raise();
}

void DeferRaise(QWidget* widget)
{
    PendingRaises.emplace_back(widget);
    PostSettle();
}

void ForgetRaises(QWidget* widget)
{
    if (PendingRaises.empty())
        return;
    // Windows that a widget holds go with it too, so the walk up does not
    // stop at them.
    auto inside = [widget](QWidget* w) {
        for (; w; w = w->parentWidget())
            if (w == widget)
                return true;
        return false;
    };
    PendingRaises.erase(std::remove_if(PendingRaises.begin(), PendingRaises.end(), inside), PendingRaises.end());
}

void BeginSurfaceRepaint(TControlImpl* impl)
{
    if (impl->comparing)
        return;
    // The surface as the screen was last handed it, copied into the buffer
    // kept from the previous comparison.
    // A window shrunk to nothing has no pixels to copy.
    const QImage& s = impl->surface;
    if (s.isNull())
        impl->shown = QImage();
    else if (impl->shown.size() == s.size() && impl->shown.format() == s.format() && impl->shown.bytesPerLine() == s.bytesPerLine())
        std::memcpy(impl->shown.bits(), s.constBits(), static_cast<std::size_t>(s.sizeInBytes()));
    else
        impl->shown = s.copy();
    impl->comparing = true;
    PendingSurfaces.push_back(impl);
    PostSettle();
}

void ForgetSurface(TControlImpl* impl)
{
    if (!impl->comparing)
        return;
    impl->comparing = false;
    PendingSurfaces.erase(std::remove(PendingSurfaces.begin(), PendingSurfaces.end(), impl), PendingSurfaces.end());
}

} // namespace platform::detail
