/*
 * Much of the state here is read and written through property members, each holding a pointer to
 * its owner and calling that owner's getter or setter. Two separate trees run through the library:
 * owners list the components that belong to them, while parents list the controls that stand
 * inside them. Events are method pointers. Those from a form resource wait in the form as names
 * until TPublished::Bind matches them with the methods of the concrete form class.
 * TApplication::CreateForm initialises the window system before it constructs a form, and the
 * first form made becomes the one Run shows.
 */
#pragma once

// The class library the editor is written against: components with owners,
// controls and forms, canvases, fonts, bitmaps, string lists, the application
// object and its message hook. Each control stands on a real window of the
// layer; properties read and write that window directly.

#include "winapi.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Method pointers: an object and one of its member functions, called as one.
// Empty until set; two method pointers are equal when they name the same
// object and the same member function.

template <class Sig> class TMethod;

// Holds the object as a plain void pointer, the raw bytes of the member function pointer, and a
// function that knows the real class and puts the two together again. Nothing is allocated and the
// object is not owned, so it must outlive every call made through the method pointer.
template <class R, class... A> class TMethod<R(A...)> {
public:
    TMethod() = default;
    // Lets an event be cleared by assigning nullptr: all the fields keep their empty defaults.
    TMethod(std::nullptr_t) { }

    // T is deduced from both arguments, which must agree. A pointer to a derived object with a
    // method declared in its base does not compile until the object pointer is cast to the base.
    template <class T> TMethod(T* object, R (T::*method)(A...))
    {
        // Code has room for two pointers, the size of a member function pointer under the common
        // Itanium C++ ABI. An ABI that needs more stops the build here instead of overrunning the
        // array.
        static_assert(sizeof(method) <= sizeof(Code), "member function pointer too large");
        Data = object;
        // A member function pointer cannot be cast to bytes, so it is copied. Code starts zeroed,
        // so a pointer shorter than the array leaves zeros behind it, and operator== can compare
        // the whole array.
        std::memcpy(Code, &method, sizeof(method));
        // The lambda captures nothing, which is what lets it become a plain function pointer. It
        // casts the data back to the same T that was stored, so the address stays right even for a
        // class with several bases.
        Invoke = [](void* data, const unsigned char* code, A... args) -> R {
            R (T::*m)(A...);
            std::memcpy(&m, code, sizeof(m));
            return (static_cast<T*>(data)->*m)(std::forward<A>(args)...);
        };
    }

    explicit operator bool() const { return Invoke != nullptr; }
    // Invoke is called without a test, so a caller must check the method pointer first. Forwarding
    // as A keeps reference parameters as references: a bool& that the handler changes, as in
    // OnCloseQuery, is the caller's own variable.
    R operator()(A... args) const { return Invoke(Data, Code, std::forward<A>(args)...); }
    void* Object() const { return Data; }

    // Invoke is compared as well because it depends on the class the method was bound with. Two
    // empty method pointers are equal: null object, null Invoke and all-zero code.
    friend bool operator==(const TMethod& a, const TMethod& b)
    {
        return a.Data == b.Data && a.Invoke == b.Invoke && std::memcmp(a.Code, b.Code, sizeof(Code)) == 0;
    }

private:
    void* Data = nullptr;
    unsigned char Code[2 * sizeof(void*)] {};
    R (*Invoke)(void*, const unsigned char*, A...) = nullptr;
};

// Deduces the signature from the method, so that the caller need not spell out the TMethod type.
template <class T, class R, class... A> TMethod<R(A...)> MakeMethod(T* object, R (T::*method)(A...))
{
    return TMethod<R(A...)>(object, method);
}

// ---------------------------------------------------------------------------
// Properties: a member that reads through a getter and writes through a
// setter of its owner, so that "w->Left = 5" moves the window at once.

template <class O, class T, T (O::*Get)() const, void (O::*Set)(T)> class TProperty {
public:
    // Only stores the pointer and calls nothing on the owner, so a property can be initialised
    // with { this } while the owner is still being constructed.
    explicit TProperty(O* owner)
        : Owner(owner)
    {
    }
    // A copied property would still act on the first object. Deleting the copy also deletes the
    // implicit copy constructor of every class with such a member, which is why fonts and pens are
    // copied with Assign. It also means that "auto x = w->Left" does not compile; name the type or
    // write w->Left().
    TProperty(const TProperty&) = delete;
    operator T() const { return (Owner->*Get)(); }
    // Gives the value itself where no conversion would be tried, for instance to call a member of
    // a string: font->Name().c_str().
    T operator()() const { return (Owner->*Get)(); }
    // Exists only when the property holds a pointer, so that w->Parent->Refresh() works. The extra
    // parameter U delays the check until the operator is used; testing T directly would make every
    // property of another type fail to compile.
    template <class U = T, class = std::enable_if_t<std::is_pointer_v<U>>> U operator->() const { return (Owner->*Get)(); }
    // The result is the property and not the value, so a chain reads back through the getter: in
    // a->Left = b->Left = 5, a receives what b reports after its setter has run, which need not be
    // 5.
    TProperty& operator=(T value)
    {
        (Owner->*Set)(std::move(value));
        return *this;
    }
    // Without this, the implicit assignment would copy the Owner pointer: after w->Left = v->Left,
    // w's property would act on v from then on, and w would not move.
    TProperty& operator=(const TProperty& other) { return *this = T(other); }
    // Reads once and writes once through the setter. U comes from the argument, so the sum is
    // formed in the wider type and then converted to T: an int property of 10 with += 2.7 becomes
    // T(12.7), which is 12.
    template <class U = T, class = std::enable_if_t<std::is_arithmetic_v<U>>> TProperty& operator+=(U d)
    {
        return *this = T((Owner->*Get)() + d);
    }
    template <class U = T, class = std::enable_if_t<std::is_arithmetic_v<U>>> TProperty& operator-=(U d)
    {
        return *this = T((Owner->*Get)() - d);
    }

private:
    O* Owner;
};

// The same reading forms as TProperty without a setter, for values that the owner works out
// itself.
template <class O, class T, T (O::*Get)() const> class TReadOnlyProperty {
public:
    explicit TReadOnlyProperty(O* owner)
        : Owner(owner)
    {
    }
    TReadOnlyProperty(const TReadOnlyProperty&) = delete;
    operator T() const { return (Owner->*Get)(); }
    T operator()() const { return (Owner->*Get)(); }
    template <class U = T, class = std::enable_if_t<std::is_pointer_v<U>>> U operator->() const { return (Owner->*Get)(); }

private:
    O* Owner;
};

// ---------------------------------------------------------------------------
// Exceptions.

class Exception : public std::exception {
public:
    explicit Exception(std::string message)
        : FMessage(std::move(message))
    {
    }
    const std::string& Message() const { return FMessage; }
    // The text belongs to the exception, so the pointer is good only while the exception object
    // lives.
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

class EStringListError : public Exception {
public:
    using Exception::Exception;
};
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
// TForm::TPublished::Bind throws this when the components and events read for a form do not fit
// what its class has registered.
class EReadError : public Exception {
public:
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------
// Colours: 0x00BBGGRR, or a system colour (top byte 0xFF, low byte the
// system colour index).

using TColor = std::int32_t;

// Red is the lowest byte, so the hex digits read blue, green, red: clRed is 0x0000FF, and clNavy,
// 0x800000, is blue at 128.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMedGray = 0xA4A0A0;
// The literal is too large for a signed 32-bit integer, hence the cast. As a TColor each system
// colour is negative, which no plain 0x00BBGGRR value can be.
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clBtnShadow = static_cast<TColor>(0xFF000010);
constexpr TColor clBtnHighlight = static_cast<TColor>(0xFF000014);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
// The top byte is 0x1F, so this can be neither a plain colour (0x00) nor a system colour (0xFF).
constexpr TColor clNone = 0x1FFFFFFF;

// The plain RGB value of a colour (system colours resolved).
TColor ColorToRGB(TColor colour);
// These three take a plain RGB value. A system colour has to go through ColorToRGB first:
// GetRValue(clBtnFace) is 0x0F, the index of the system colour and not its red.
constexpr BYTE GetRValue(TColor c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(TColor c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(TColor c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// Each part is cut to its low byte, not clamped: RGB(255, 128, 0) is 0x0080FF, but a red of 300
// becomes 300 & 0xFF = 44. Callers that compute parts must keep them within 0 to 255.
constexpr TColor RGB(int r, int g, int b) { return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }

// ---------------------------------------------------------------------------
// Enumerations.

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
enum TBrushStyle { bsSolid, bsClear };
enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
// One bit each, so that styles combine: fsBold | fsItalic is 3. Combining values of a plain enum
// yields an int, which is why TFontStyles is one.
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;
using TFontCharset = BYTE;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset CHINESEBIG5_CHARSET = 136;

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// Message box flags and results.
constexpr UINT MB_OK = 0x0000;
// The lowest hex digit chooses the buttons and the next one the icon, so MB_YESNOCANCEL |
// MB_ICONQUESTION is 0x23. Each digit is a value and not a set of bits: MB_ICONWARNING, 0x30,
// contains the bits of both MB_ICONSTOP and MB_ICONQUESTION, so mask out the digit and compare it
// whole.
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONERROR = MB_ICONSTOP;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// ---------------------------------------------------------------------------
// Object and component.

class TObject {
public:
    virtual ~TObject() = default;
    // Runs before the destructor chain when the library destroys an object
    // it owns, so that a form's OnDestroy sees the whole form.
    virtual void BeforeDestruction() { }
};

using TNotifyEvent = TMethod<void(TObject*)>;

class TPersistent : public TObject {
public:
    // The source arrives as the base type, so an override can learn its real class only at run
    // time.
    virtual void Assign(const TPersistent* source);
};

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    // The components are in a linked list, which has no direct access by index. A loop that asks
    // for each index in turn is therefore much dearer than one walk along the list.
    TComponent* Components(int index) const;
    // Bind treats a null result as a component missing from the resource.
    TComponent* FindComponent(const std::string& name) const;

    // Sets a named event (as a form resource binds it); false if the
    // component has no such event.
    virtual bool SetEvent(const std::string& event, TNotifyEvent handler);

    std::string Name;
    int Tag = 0;

private:
    friend void DestroyComponent(TComponent*);
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);
    // Null for a component without an owner, which whoever created it must then delete.
    TComponent* FOwner = nullptr;
    // A list, and each component's place in its owner's, so that freeing
    // one of thousands of owned windows costs the same as freeing one.
    std::list<TComponent*> FComponents;
    // Points into the owner's FComponents, not this component's own, and means something only
    // while there is an owner. List iterators survive insertions and removals of other elements;
    // with a vector, the stored places would go stale.
    std::list<TComponent*>::iterator FOwnerPos;
};

// Deletes a component the way its owner would: BeforeDestruction first.
void DestroyComponent(TComponent* component);

// ---------------------------------------------------------------------------
// Graphics objects.

class TGraphicsObject : public TPersistent {
public:
    // There is room for one listener: assigning a new function replaces the one before.
    std::function<void()> OnChange;

protected:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
};

class TFont : public TGraphicsObject {
public:
    TFont();
    void Assign(const TPersistent* source) override;

    std::string GetName() const { return FName; }
    void SetName(std::string v);
    // No size is stored. Size and Height are two views of FHeight, so setting either changes the
    // other.
    int GetSize() const;
    void SetSize(int v);
    int GetHeight() const { return FHeight; }
    void SetHeight(int v);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor v);
    TFontCharset GetCharset() const { return FCharset; }
    void SetCharset(TFontCharset v);
    TFontStyles GetStyle() const { return FStyle; }
    void SetStyle(TFontStyles v);

    TProperty<TFont, std::string, &TFont::GetName, &TFont::SetName> Name { this };
    TProperty<TFont, int, &TFont::GetSize, &TFont::SetSize> Size { this };
    TProperty<TFont, int, &TFont::GetHeight, &TFont::SetHeight> Height { this };
    TProperty<TFont, TColor, &TFont::GetColor, &TFont::SetColor> Color { this };
    TProperty<TFont, TFontCharset, &TFont::GetCharset, &TFont::SetCharset> Charset { this };
    TProperty<TFont, TFontStyles, &TFont::GetStyle, &TFont::SetStyle> Style { this };

    static constexpr int PixelsPerInch = 96;

private:
    std::string FName = "MS Sans Serif";
    // By the Windows convention a negative height measures the characters without the leading
    // above them. Eight points at 96 pixels an inch are 8 * 96 / 72 = 10.67, or about 11 pixels.
    int FHeight = -11;
    TColor FColor = clWindowText;
    TFontCharset FCharset = DEFAULT_CHARSET;
    TFontStyles FStyle = 0;
};

class TPen : public TGraphicsObject {
public:
    void Assign(const TPersistent* source) override;
    TColor GetColor() const { return FColor; }
    void SetColor(TColor v);
    TPenStyle GetStyle() const { return FStyle; }
    void SetStyle(TPenStyle v);
    int GetWidth() const { return FWidth; }
    void SetWidth(int v);
    TPenMode GetMode() const { return FMode; }
    void SetMode(TPenMode v);

    TProperty<TPen, TColor, &TPen::GetColor, &TPen::SetColor> Color { this };
    TProperty<TPen, TPenStyle, &TPen::GetStyle, &TPen::SetStyle> Style { this };
    TProperty<TPen, int, &TPen::GetWidth, &TPen::SetWidth> Width { this };
    TProperty<TPen, TPenMode, &TPen::GetMode, &TPen::SetMode> Mode { this };

private:
    TColor FColor = clBlack;
    TPenStyle FStyle = psSolid;
    int FWidth = 1;
    TPenMode FMode = pmCopy;
};

class TBrush : public TGraphicsObject {
public:
    void Assign(const TPersistent* source) override;
    TColor GetColor() const { return FColor; }
    void SetColor(TColor v);
    TBrushStyle GetStyle() const { return FStyle; }
    void SetStyle(TBrushStyle v);

    TProperty<TBrush, TColor, &TBrush::GetColor, &TBrush::SetColor> Color { this };
    TProperty<TBrush, TBrushStyle, &TBrush::GetStyle, &TBrush::SetStyle> Style { this };

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

// A canvas draws with its pen, brush and font on a device context: a
// window's (GetWindowDC), the display's (CreateDC) or a bitmap's own.
class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    // Two copies would share one device context and the same pen, brush and font objects.
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    HDC GetHandle() const { return FHandle; }
    void SetHandle(HDC dc);
    TProperty<TCanvas, HDC, &TCanvas::GetHandle, &TCanvas::SetHandle> Handle { this };

    // The pointers are constant, the objects are not: to take over another pen's look, use
    // Pen->Assign(other), since assigning to Pen itself does not compile.
    TPen* const Pen;
    TBrush* const Brush;
    TFont* const Font;

    TPoint GetPenPos() const;
    void SetPenPos(TPoint p);
    TProperty<TCanvas, TPoint, &TCanvas::GetPenPos, &TCanvas::SetPenPos> PenPos { this };

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // The bounding rectangle (x1, y1, x2, y2), then the start (x3, y3) and
    // end (x4, y4) points on rays from the centre; drawn counter-clockwise.
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    // Cubic Beziers from the pen position through count points (3 per
    // segment); the pen ends on the last point.
    void PolyBezierTo(const TPoint* points, int count);
    void FillRect(const TRect& rect);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Ellipse(int x1, int y1, int x2, int y2);
    void TextOut(int x, int y, const std::string& text);

    TColor GetPixel(int x, int y) const;
    void SetPixel(int x, int y, TColor colour);

    // Pixels[x][y], read and write.
    class TPixelRef {
    public:
        TPixelRef(TCanvas* c, int x, int y)
            : C(c)
            , X(x)
            , Y(y)
        {
        }
        // Each read of the pixel as a colour is a fresh GetPixel call. A variable declared with
        // auto holds this reference and not the colour, so name TColor to keep a value.
        operator TColor() const { return C->GetPixel(X, Y); }
        TPixelRef& operator=(TColor colour)
        {
            C->SetPixel(X, Y, colour);
            return *this;
        }

    private:
        TCanvas* C;
        int X, Y;
    };
    class TPixelColumn {
    public:
        TPixelColumn(TCanvas* c, int x)
            : C(c)
            , X(x)
        {
        }
        TPixelRef operator[](int y) const { return TPixelRef(C, X, y); }

    private:
        TCanvas* C;
        int X;
    };
    // Pixels[3][7] = clRed goes through three small objects: this one makes a column with x = 3,
    // the column makes a TPixelRef for (3, 7), and assigning to that calls SetPixel(3, 7, clRed).
    // All of them hold a plain pointer to the canvas and must not outlive it.
    class TPixels {
    public:
        explicit TPixels(TCanvas* c)
            : C(c)
        {
        }
        TPixelColumn operator[](int x) const { return TPixelColumn(C, x); }

    private:
        TCanvas* C;
    };
    const TPixels Pixels { this };

private:
    HDC FHandle = nullptr;
};

class TBitmap : public TPersistent {
public:
    TBitmap();
    // Has to be defined where Impl is complete, because destroying the unique_ptr deletes an Impl,
    // which this header only declares.
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int GetWidth() const;
    void SetWidth(int v);
    int GetHeight() const;
    void SetHeight(int v);
    TPixelFormat GetPixelFormat() const { return FPixelFormat; }
    // Only records the format; no pixels are converted here.
    void SetPixelFormat(TPixelFormat v) { FPixelFormat = v; }
    TCanvas* GetCanvas() const;

    TProperty<TBitmap, int, &TBitmap::GetWidth, &TBitmap::SetWidth> Width { this };
    TProperty<TBitmap, int, &TBitmap::GetHeight, &TBitmap::SetHeight> Height { this };
    TProperty<TBitmap, TPixelFormat, &TBitmap::GetPixelFormat, &TBitmap::SetPixelFormat> PixelFormat { this };
    TReadOnlyProperty<TBitmap, TCanvas*, &TBitmap::GetCanvas> Canvas { this };

    struct Impl;

private:
    std::unique_ptr<Impl> FImpl;
    TPixelFormat FPixelFormat = pfDevice;
    // Mutable so that the const GetCanvas may set it; it starts out null.
    mutable TCanvas* FCanvas = nullptr;
};

// ---------------------------------------------------------------------------
// Controls.

class TWinControl;
struct TControlImpl;

// A control has an owner, held by TComponent, and a parent, held here, and the two may differ.
// Geometry, colour and the like are reached through the properties, whose setters can pass a
// change on to the window.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* GetParent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);
    int GetLeft() const;
    void SetLeft(int v);
    int GetTop() const;
    void SetTop(int v);
    int GetWidth() const;
    void SetWidth(int v);
    int GetHeight() const;
    void SetHeight(int v);
    bool GetVisible() const;
    void SetVisible(bool v);
    TAlign GetAlign() const { return FAlign; }
    void SetAlign(TAlign v);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor v);
    TCursor GetCursor() const { return FCursor; }
    void SetCursor(TCursor v);
    std::string GetCaption() const { return FCaption; }
    void SetCaption(std::string v);
    int GetClientWidth() const;
    int GetClientHeight() const;
    TRect GetClientRect() const;

    // SetParent is virtual, and a call through a pointer to a virtual member still picks the
    // override, so assigning Parent on a form runs TForm::SetParent. The other setters named here
    // are not virtual.
    TProperty<TControl, TWinControl*, &TControl::GetParent, &TControl::SetParent> Parent { this };
    TProperty<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left { this };
    TProperty<TControl, int, &TControl::GetTop, &TControl::SetTop> Top { this };
    TProperty<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width { this };
    TProperty<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height { this };
    TProperty<TControl, bool, &TControl::GetVisible, &TControl::SetVisible> Visible { this };
    TProperty<TControl, TAlign, &TControl::GetAlign, &TControl::SetAlign> Align { this };
    TProperty<TControl, TColor, &TControl::GetColor, &TControl::SetColor> Color { this };
    TProperty<TControl, TCursor, &TControl::GetCursor, &TControl::SetCursor> Cursor { this };
    TProperty<TControl, std::string, &TControl::GetCaption, &TControl::SetCaption> Caption { this };
    TReadOnlyProperty<TControl, int, &TControl::GetClientWidth> ClientWidth { this };
    TReadOnlyProperty<TControl, int, &TControl::GetClientHeight> ClientHeight { this };
    TReadOnlyProperty<TControl, TRect, &TControl::GetClientRect> ClientRect { this };

    // Fixed for the control's life; change its settings or use Assign.
    TFont* const Font;
    TNotifyEvent OnClick;
    // Called after the control's window has taken a new size.
    TNotifyEvent OnResize;

    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void BringToFront();
    void SendToBack();
    // Repaints at once: the control's own painting (colour, bevels) replaces
    // whatever was drawn on its window.
    void Refresh();
    void Repaint() { Refresh(); }
    void Invalidate();
    void SetBounds(int left, int top, int width, int height);
    bool SetEvent(const std::string& event, TNotifyEvent handler) override;

    virtual void Click();

protected:
    friend struct TControlImpl;
    friend class TWinControl;
    // Creates the control's widget; windowless controls only when parented.
    virtual bool WantsWidget() const { return FParent != nullptr; }
    void EnsureWidget();
    virtual void CreateWidget();
    void ApplyGeometry();
    virtual bool HasFrame() const { return false; }
    // TControlImpl is only declared here, so the destructor must be defined where the type is
    // complete.
    std::unique_ptr<TControlImpl> FImpl;
    TWinControl* FParent = nullptr;
    // This control's place in the parent's FControls, usable only while FParent is set. It stays
    // valid as siblings come and go because FControls is a list.
    std::list<TControl*>::iterator FParentPos;
    TAlign FAlign = alNone;
    TColor FColor = clBtnFace;
    TCursor FCursor = crDefault;
    std::string FCaption;
    bool FVisible = true;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
};

// Keeps TControl's rule that a widget is wanted only while there is a parent, where TWinControl
// wants one regardless.
class TGraphicControl : public TControl {
public:
    using TControl::TControl;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    HWND GetHandle();
    bool HandleAllocated() const;
    // Calls GetHandle for its effect alone and drops the result.
    void HandleNeeded() { GetHandle(); }
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const;

    // A read-only property needs a const getter, but GetHandle is not const. Reading Handle
    // therefore runs the same code as GetHandle, even through a pointer to const.
    HWND GetHandleConst() const { return const_cast<TWinControl*>(this)->GetHandle(); }
    TReadOnlyProperty<TWinControl, HWND, &TWinControl::GetHandleConst> Handle { this };

    // A plain field without a setter, so assigning it does nothing at that moment.
    bool DoubleBuffered = false;
    // Place in its parent's keyboard order; -1 for creation order.
    int TabOrder = -1;

    // Lays out the aligned children in the client area.
    void Realign();
    // Virtual so that a control can give its aligned children an area of its own choosing; TPanel
    // overrides it.
    virtual TRect AlignRect() const;

protected:
    friend class TControl;
    bool WantsWidget() const override { return true; }
    // The children by parent, separate from the owned components in FComponents: a control can be
    // in one list and not the other.
    std::list<TControl*> FControls;
};

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    TBevelCut GetBevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut v);
    TBevelCut GetBevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut v);
    TProperty<TPanel, TBevelCut, &TPanel::GetBevelInner, &TPanel::SetBevelInner> BevelInner { this };
    TProperty<TPanel, TBevelCut, &TPanel::GetBevelOuter, &TPanel::SetBevelOuter> BevelOuter { this };
    // Unlike the two bevel properties this is a plain field: assigning it neither repaints the
    // panel nor lays out its children again.
    int BevelWidth = 1;
    TRect AlignRect() const override;

protected:
    // Goes back to TControl's rule, as TButton and TStaticText do: no widget until there is a
    // parent. TForm keeps TWinControl's answer, so it can have a window without one.
    bool WantsWidget() const override { return FParent != nullptr; }

private:
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);

protected:
    bool WantsWidget() const override { return FParent != nullptr; }
    void CreateWidget() override;
};

class TStaticText : public TWinControl {
public:
    explicit TStaticText(TComponent* owner);
    bool AutoSize = true;

protected:
    bool WantsWidget() const override { return FParent != nullptr; }
    void CreateWidget() override;
};

class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* owner);
    ~TShape() override;
    TShapeType GetShape() const { return FShape; }
    void SetShape(TShapeType v);
    TProperty<TShape, TShapeType, &TShape::GetShape, &TShape::SetShape> Shape { this };
    TPen* const Pen;
    TBrush* const Brush;

protected:
    void CreateWidget() override;

private:
    TShapeType FShape = stRectangle;
};

// ---------------------------------------------------------------------------
// Forms.

class TForm : public TWinControl {
public:
    // Creates the form and, when a form resource is given (the plain-text
    // form format), the components it describes.
    TForm(TComponent* owner, const char* resource = nullptr);
    ~TForm() override;
    void BeforeDestruction() override;

    TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    TFormStyle GetFormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle v);
    bool GetTransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(bool v);
    TColor GetTransparentColorValue() const { return FTransparentColorValue; }
    void SetTransparentColorValue(TColor v);
    bool GetAlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(bool v);
    BYTE GetAlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlendValue(BYTE v);

    TProperty<TForm, TFormBorderStyle, &TForm::GetBorderStyle, &TForm::SetBorderStyle> BorderStyle { this };
    TProperty<TForm, TFormStyle, &TForm::GetFormStyle, &TForm::SetFormStyle> FormStyle { this };
    TProperty<TForm, bool, &TForm::GetTransparentColor, &TForm::SetTransparentColor> TransparentColor { this };
    TProperty<TForm, TColor, &TForm::GetTransparentColorValue, &TForm::SetTransparentColorValue> TransparentColorValue { this };
    TProperty<TForm, bool, &TForm::GetAlphaBlend, &TForm::SetAlphaBlend> AlphaBlend { this };
    TProperty<TForm, BYTE, &TForm::GetAlphaBlendValue, &TForm::SetAlphaBlendValue> AlphaBlendValue { this };

    TNotifyEvent OnDestroy;
    TNotifyEvent OnCreate;
    // Asked before the form closes; setting CanClose to false keeps it open.
    TMethod<void(TObject*, bool&)> OnCloseQuery;
    // True when the form may close (OnCloseQuery did not refuse).
    virtual bool CloseQuery();
    bool OldCreateOrder = false;
    int PixelsPerInch = 96;
    int TextHeight = 13;

    void Close();
    void SetParent(TWinControl* parent) override;
    bool SetEvent(const std::string& event, TNotifyEvent handler) override;

    // Binds the form's fields and event handlers by the names that its
    // resource uses.
    template <class F> class TPublished {
    public:
        // C is deduced from the field, and the lambda hides it, so that fields of different
        // classes fit one table. Only the name's pointer is kept, so pass a string literal or a
        // text that outlives the table.
        template <class C> TPublished& Field(const char* name, C* F::*member)
        {
            Fields.push_back({ name, [member](F& form, TComponent* c) {
                                  // A component with the right name but the wrong class gives null
                                  // here. The field is then left as it was and Bind throws.
                                  C* typed = dynamic_cast<C*>(c);
                                  if (!typed)
                                      return false;
                                  form.*member = typed;
                                  return true;
                              } });
            return *this;
        }
        TPublished& Handler(const char* name, void (F::*method)(TObject*))
        {
            Handlers.push_back({ name, method });
            return *this;
        }
        // Call this once the resource's components exist, since fields are looked up by name.
        // Fields come first, then events. A throw part way leaves the bindings already made in
        // place and the pending events uncleared.
        void Bind(F& form) const
        {
            for (const auto& [name, set] : Fields) {
                TComponent* c = form.FindComponent(name);
                if (!c || !set(form, c))
                    throw EReadError(std::string("Component '") + name + "' not found in the form resource");
            }
            // This walks the form's own vector by reference, so nothing called from the loop may
            // add or clear pending events.
            for (const auto& [target, event, handler] : form.PendingEvents()) {
                bool bound = false;
                for (const auto& [name, method] : Handlers) {
                    // Compares the text, as handler is a std::string. The loop goes on after a
                    // match, so if two methods are registered under one name, the later one is set
                    // last.
                    if (handler == name) {
                        // False means that the component has no event of that name; the error then
                        // names the event and not the handler.
                        if (!target->SetEvent(event, TNotifyEvent(&form, method)))
                            throw EReadError("Invalid property " + event);
                        bound = true;
                    }
                }
                if (!bound)
                    throw EReadError("Method '" + handler + "' not found");
            }
            // Reached only when every event has been bound, so that a second Bind does not set
            // them again.
            form.ClearPendingEvents();
        }

    private:
        std::vector<std::pair<const char*, std::function<bool(F&, TComponent*)>>> Fields;
        std::vector<std::pair<const char*, void (F::*)(TObject*)>> Handlers;
    };

    // The handler stays a name because TForm does not know the methods of the class derived from
    // it. Target is a plain pointer, so the component must live until Bind has run.
    struct TPendingEvent {
        TComponent* Target;
        std::string Event;
        std::string Handler;
    };
    const std::vector<TPendingEvent>& PendingEvents() const { return FPendingEvents; }
    void ClearPendingEvents() { FPendingEvents.clear(); }
    void AddPendingEvent(TComponent* target, std::string event, std::string handler)
    {
        FPendingEvents.push_back({ target, std::move(event), std::move(handler) });
    }

protected:
    bool HasFrame() const override;
    void CreateWidget() override;

private:
    TFormBorderStyle FBorderStyle = bsSizeable;
    TFormStyle FFormStyle = fsNormal;
    bool FTransparentColor = false;
    TColor FTransparentColorValue = 0;
    bool FAlphaBlend = false;
    BYTE FAlphaBlendValue = 255;
    bool FDestroying = false;
    std::vector<TPendingEvent> FPendingEvents;
};

// ---------------------------------------------------------------------------
// String list: texts with an object each; unsorted unless sorted, and
// duplicates kept.

class TStringList : public TPersistent {
public:
    using TCompare = int (*)(TStringList* list, int index1, int index2);

    int Add(const std::string& s);
    int AddObject(const std::string& s, TObject* object);
    void Insert(int index, const std::string& s);
    void InsertObject(int index, const std::string& s, TObject* object);
    void Delete(int index);
    void Clear();
    int IndexOf(const std::string& s) const;
    int IndexOfObject(const TObject* object) const;
    void Sort();
    // The function receives positions rather than texts and reads the items through the list, so
    // it can order by text, by object or by both. It is a plain function pointer and can carry no
    // state of its own.
    void CustomSort(TCompare compare);
    TObject* GetObject(int index) const;
    void PutObject(int index, TObject* object);
    std::string Get(int index) const;
    void Put(int index, const std::string& s);

    int GetCount() const { return static_cast<int>(FItems.size()); }
    TReadOnlyProperty<TStringList, int, &TStringList::GetCount> Count { this };

    class TStringsIndex {
    public:
        explicit TStringsIndex(const TStringList* l)
            : L(l)
        {
        }
        // Returns a copy: changing it leaves the list as it was, so use Put to write. A c_str()
        // taken from it directly dies at the end of the expression.
        std::string operator[](int i) const { return L->Get(i); }

    private:
        const TStringList* L;
    };
    class TObjectsIndex {
    public:
        explicit TObjectsIndex(const TStringList* l)
            : L(l)
        {
        }
        TObject* operator[](int i) const { return L->GetObject(i); }

    private:
        const TStringList* L;
    };
    const TStringsIndex Strings { this };
    const TObjectsIndex Objects { this };

    // Setting this does not itself reorder the items already in the list.
    bool Sorted = false;

private:
    void CheckIndex(int index) const;
    // Text and object share one element, so they move together when items are sorted or deleted.
    // The objects are plain pointers, and destroying the list frees the texts but not the objects.
    std::vector<std::pair<std::string, TObject*>> FItems;
};

std::string IntToStr(long long value);
int StrToInt(const std::string& text);
std::string SysErrorMessage(DWORD code);

// ---------------------------------------------------------------------------
// Application.

using TMessageEvent = TMethod<void(TMsg&, bool&)>;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the window system. Safe to call more than once.
    void Initialize();
    // T must derive from TForm and have a constructor that takes the owner. The reference is
    // assigned only after that constructor returns, so code running inside it still sees the old
    // value, and a constructor that throws leaves the reference unchanged.
    template <class T> void CreateForm(T*& reference)
    {
        Initialize();
        reference = new T(this);
        // The first form created becomes the main form and later ones leave it alone, so the order
        // of the CreateForm calls matters.
        if (!FMainForm)
            FMainForm = reference;
    }
    // Shows the main form and runs the message loop until it closes, then
    // destroys the forms.
    void Run();
    void Terminate();
    void ProcessMessages();
    TForm* MainForm() const { return FMainForm; }

    TMessageEvent OnMessage;

    void ShowException(const std::exception* e);
    void HandleException(TObject* sender);
    int MessageBox(const std::string& text, const std::string& caption, UINT flags);

    std::string Title = "Curve editor";

    // Hands a mouse message of one of the layer's windows to OnMessage;
    // true when the hook marked it handled.
    bool DispatchMessage(TMsg& msg);

    // The process's command line, handed to Qt by Initialize.
    int ArgCount = 0;
    // Set both before Initialize. Qt goes on referring to the argument array, so it must stay
    // valid as long as Qt's application object lives; the one handed to main does.
    char** Args = nullptr;

    // Why Initialize could not open a display for the platform that the
    // command line and the environment choose, as one line naming the
    // display; empty when it can.
    std::string DisplayProblem() const;
    // Points XDG_RUNTIME_DIR at a directory private to this user when it
    // names none; Initialize does this before Qt starts.
    static void ProvideRuntimeDirectory();

private:
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};

extern TApplication* Application;

// The screen: its Cursor, when not crDefault, is shown over every window of
// the program, as while it is busy.
class TScreen : public TObject {
public:
    TCursor GetCursor() const { return FCursor; }
    void SetCursor(TCursor v);
    TProperty<TScreen, TCursor, &TScreen::GetCursor, &TScreen::SetCursor> Cursor { this };

private:
    TCursor FCursor = crDefault;
};

extern TScreen* Screen;

// Runs a handler, reporting a library exception through the application
// instead of letting it escape into the window system.
void SafeCall(const std::function<void()>& action);

#include "vcl_dialogs.h"
#include "vcl_files.h"
