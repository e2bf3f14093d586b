#pragma once

// Zoom, scroll and fit of the drawing panel: the keys and gestures that
// move the panel's view, and the zoom in the title. The view is not part of
// the drawing: it is neither saved nor undone, and changes nothing the
// editor keeps; at 100 % and scrolled home the window is the designed one.

#include "platform/vcl.h"
#include "platform/vcl_view.h"

#include <string>

class TForm1;
class _Dravel;

class TPanelView {
public:
    TPanelView(TForm1* Form, TWinControl* Panel, _Dravel* Editor);
    // Puts the panel back at home.
    ~TPanelView();
    TPanelView(const TPanelView&) = delete;
    TPanelView& operator=(const TPanelView&) = delete;

    // Zooms by levels about a pixel of the panel; each returns whether the
    // view moved.
    bool ZoomAbout(int Steps, TPoint At);
    // Zooms about the panel's centre, as the keys do.
    bool Zoom(int Steps);
    bool Home();
    // Shows the whole drawing with a small margin; home when it is empty.
    bool Fit();
    bool Scroll(int Dx, int Dy);
    // Scrolls by a tenth of the panel each way.
    bool ScrollByTenths(int Dx, int Dy);
    void Gesture(const TViewGesture& G);
    // After a file was opened: a drawing file's coordinates are the panel's
    // pixels, so it shows at home, as does an image that fits the panel; an
    // image that does not fit it is fitted.
    void Opened(bool Image);
    // The zoom as the title shows it, empty at 100 %.
    std::string ZoomText() const;
    TViewMap View() const;
    // Shows the drawing through View: the panel is drawn again through it
    // and the title names the zoom.
    void Set(const TViewMap& View);

    // The drawing's extents in its pixels (right and bottom excluded);
    // empty without curves.
    TRect DrawingExtents() const;

private:
    void ActionExecute(TObject* Sender);

    TForm1* Form;
    TWinControl* Panel;
    _Dravel* Editor;
    // The part of a wheel turn not yet taken as a zoom step.
    int WheelRest = 0;
    // Where a middle-button drag started and the view then.
    TPoint PanFrom;
    TViewMap PanView;
    bool Panning = false;
};

// Puts the panel at home for as long as it lives, for what saves the
// panel's pixels as the drawing's (the PNG export), and then back.
class TViewAtHome {
public:
    explicit TViewAtHome(TPanelView* View);
    ~TViewAtHome();
    TViewAtHome(const TViewAtHome&) = delete;
    TViewAtHome& operator=(const TViewAtHome&) = delete;

private:
    TPanelView* View;
    TViewMap Saved;
};
