#pragma once

// The layer's inside, all of it: every internal header of its folders. The
// layer's own sources include only the headers they need, so that a change
// to one concern rebuilds only what uses it; tests and benchmarks that look
// inside the layer may take the whole.

#include "app/app.h"
#include "controls/forms.h"
#include "gdi/bitmap.h"
#include "gdi/convert.h"
#include "gdi/dc.h"
#include "gdi/glyphs.h"
#include "gdi/handles.h"
#include "gdi/lines.h"
#include "raster/raster.h"
#include "testing.h"
#include "vcl.h"
#include "winapi.h"
#include "window/composited.h"
#include "window/covering.h"
#include "window/messages.h"
#include "window/presentation.h"
#include "window/retained.h"
#include "window/surface.h"
