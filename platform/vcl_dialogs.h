#pragma once

// File dialogs and keyboard commands of the class library.

#include <functional>
#include <memory>
#include <string>

// ---------------------------------------------------------------------------
// File dialogs: modal, on the library's own dialog (not the desktop's), so
// that they behave alike on every X server.

class TCommonDialog : public TComponent {
public:
    explicit TCommonDialog(TComponent* owner)
        : TComponent(owner)
    {
    }

    // Shows the dialog; true when the user chose a file, which is then in
    // FileName.
    bool Execute();
    virtual bool IsSaveDialog() const = 0;

    std::string FileName;
    std::string Title;
    // Pairs of description and pattern, separated by '|':
    // "Drawings (*.curves)|*.curves|All files|*".
    std::string Filter;
    // Added to a name typed without an extension when the chosen filter's
    // first pattern names none ("*").
    std::string DefaultExt;
    // The chosen filter, counted from 1: set to choose the one shown first,
    // read after Execute for the one the user chose. A filter whose first
    // pattern is "*.ext" adds ".ext" to a name typed without an extension.
    int FilterIndex = 1;
};

class TOpenDialog : public TCommonDialog {
public:
    using TCommonDialog::TCommonDialog;
    bool IsSaveDialog() const override { return false; }
};

class TSaveDialog : public TCommonDialog {
public:
    using TCommonDialog::TCommonDialog;
    bool IsSaveDialog() const override { return true; }
};

// ---------------------------------------------------------------------------
// Keyboard commands: an action runs its OnExecute when its shortcut is
// pressed anywhere in the form that owns it.

using TShortCut = WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
// A key (an upper-case letter, a digit, or a virtual key such as VK_DELETE,
// VK_LEFT or VK_F1) with modifiers.
constexpr TShortCut ShortCut(WORD key, TShortCut modifiers) { return static_cast<TShortCut>(modifiers | (key & 0xFF)); }

class TAction : public TComponent {
public:
    // The owner is the form whose window takes the shortcut.
    explicit TAction(TComponent* owner);
    ~TAction() override;

    TShortCut GetShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut v);
    TProperty<TAction, TShortCut, &TAction::GetShortCut, &TAction::SetShortCut> ShortCut { this };

    TNotifyEvent OnExecute;
    // Runs OnExecute; false when there is none.
    bool Execute();

    struct Impl;

private:
    TShortCut FShortCut = 0;
    std::unique_ptr<Impl> FImpl;
};
