#pragma once

// The tables behind HWND, HDC and HRGN (gdi/handles.cpp). Only the layer's
// sources include this.

#include "winapi.h"

#include <memory>

class QRegion;
class TControl;

namespace platform::detail {

struct DCObject;
struct RegionObject;
struct GdiObject;

// Canvases alive, for the layer's accounting.
extern int CanvasCount;

HWND RegisterWindow(TControl* control);
void UnregisterWindow(HWND wnd);
TControl* ControlFromHandle(HWND wnd); // sets the last error when stale

HDC RegisterDC(std::unique_ptr<DCObject> dc);
DCObject* DCFromHandle(HDC dc);
void UnregisterDC(HDC dc);

HGDIOBJ RegisterGdiObject(std::unique_ptr<GdiObject> object);
GdiObject* GdiObjectFromHandle(HGDIOBJ object); // sets the last error when stale
bool IsGdiObjectHandle(HGDIOBJ object);
void UnregisterGdiObject(HGDIOBJ object);

HRGN RegisterRegion(QRegion region);
RegionObject* RegionFromHandle(HRGN rgn);
void UnregisterRegion(HRGN rgn);

} // namespace platform::detail
