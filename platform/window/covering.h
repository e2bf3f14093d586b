#pragma once

// Windows left out of painting while another of the same shape lies exactly
// over them (window/covering.cpp). Only the layer's sources include this.

class QWidget;

namespace platform::detail {

// A window's place, shape, look or stacking changed: any mark on it or on
// what it covered comes off at once.
void CoveringChanged(QWidget* w);
// A window is going.
void ForgetCovering(QWidget* w);
// True while the window lies under another of its shape and is not painted.
bool LeftOutOfPainting(const QWidget* w);
bool CoveringPending();
void SettleCovering();
// The saving was switched on or off: every mark comes off, and with the
// saving on every window is looked at again.
void CoveringSwitched();

} // namespace platform::detail
