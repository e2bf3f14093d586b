#pragma once

// The lines a window's surface keeps since its last refresh, so that the
// next refresh redraws only where it differs (window/retained.cpp). Only
// the layer's sources include this.

class QWidget;
class TControl;
struct TControlImpl;

namespace platform::detail {

// A form whose colour is its colour key paints nothing of its own.
bool LookIsOpaque(TControl* control);
// A child form paints every pixel of its shape itself, unless a colour key
// makes it see-through.
bool CoversItsShape(QWidget* child);
// A refresh of a surface starts recording instead of repainting; false
// when the surface cannot record.
bool BeginRetainedFrame(TControlImpl* impl);
// Brings the surface's pixels up to what was recorded; due before anything
// reads or changes them in another way.
void ResolveFrame(TControlImpl* impl);
void ResolveFrames();
bool FramesPending();
void ForgetFrame(TControlImpl* impl);
// The surface was repainted with its plain look (nothing drawn on it), or
// changed in a way the list does not describe.
void SurfaceRepainted(TControlImpl* impl);
void SurfaceChanged(TControlImpl* impl);
// True while a kept line is drawn: the list already describes it.
extern bool DrawingRetained;
// True while a surface is brought up to date: it hands the screen its
// changes itself.
extern bool ReplayingRetained;

} // namespace platform::detail
