#pragma once

// The borderless form behind every control-point window and transform
// handle: a colour-keyed window that remembers where it stood at its curve's
// last snapshot and the box of the glyph it was cut to.

#include "platform/vcl.h"

class TPointerForm : public TForm {
public:
    explicit TPointerForm(TComponent* Owner);
    ~TPointerForm() override;

    int SavedLeft = 0;
    int SavedTop = 0;
    // Whether it showed at the snapshot, so that a gesture taken back shows
    // it as it was.
    bool SavedVisible = false;
    TRect GlyphBox;
};

extern TPointerForm* PointerForm;
