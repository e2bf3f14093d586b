#pragma once

// Handing the screen what changed: raises put off until the step is over,
// surfaces compared before and after a repaint, and the work put off until
// the current event is handled (window/presentation.cpp). Only the layer's
// sources include this.

#include <QImage>
#include <QRect>
#include <QRegion>

class QWidget;
struct TControlImpl;

namespace platform::detail {

// Brings a widget to the top of its siblings. A top-level window is left
// where it is on a platform that keeps no stacking of windows (offscreen,
// minimal): there is nothing to change, and Qt would warn on every raise.
void RaiseWidget(QWidget* widget);
// Raises a window once the current step is over, unless the raises of the
// step leave it where it stands.
void DeferRaise(QWidget* widget);
// Takes a widget that is going, and everything inside it, off the raises
// put off.
void ForgetRaises(QWidget* widget);
// Applies the raises put off so far; due before the stacking is read or
// changed any other way, or a window is made.
void SettleStackingNow();
// Called before a surface is repainted: the screen is then handed only the
// pixels that differ, once the step is over.
void BeginSurfaceRepaint(TControlImpl* impl);
void ForgetSurface(TControlImpl* impl);
// The rows of area in which now differs from before, as bands of whole-row
// spans; before holds area's pixels as they were, from its top-left.
QRegion ChangedRows(const QImage& before, const QImage& now, const QRect& area);
// Does all that was put off.
void Settle();
// Asks for Settle once the current event is handled.
void PostSettle();

} // namespace platform::detail
