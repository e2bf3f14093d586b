#include "handles/uPointerForm.h"

#include "uPointerForm.dfm.h"

TPointerForm* PointerForm = nullptr;

TPointerForm::TPointerForm(TComponent* Owner)
    : TForm(Owner, PointerFormResource)
{
    // Keyed on the drawing panel's grey, never alpha-blended: any other
    // colour is drawn fully opaque.
    TransparentColor = true;
    AlphaBlendValue = 125;
    TransparentColorValue = clMedGray;
}

TPointerForm::~TPointerForm() = default;
