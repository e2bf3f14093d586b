/*
 * Reads a plain-text form resource and builds the components it describes on a form that already
 * exists. The work has two passes: Reader::Parse turns the text into a tree of items without
 * touching a component, and Reader::Replay walks that tree, creating children and setting
 * properties in the written order. ReadFormResource joins the two, keeps parsed trees by their
 * text when that optimisation is on, and then chains the keyboard order, which needs the finished
 * tree of controls. Errors in either pass become an EReadError naming a line, and a syntax error
 * is held back until the items before it were replayed.
 */
#include "controls/forms.h"
#include "gdi/convert.h"
#include "testing.h"
#include "window/surface.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>

using namespace platform::detail;

namespace {

// One property value of the plain-text form format.
struct Value {
    // The kind tells which field counts: number for Integer, text for Identifier and String, items
    // for Set. The other fields keep their defaults, so check the kind before reading one.
    enum Kind { Integer, Identifier, String, Set } kind = Integer;
    long long number = 0;
    std::string text;
    std::vector<std::string> items;
};

// A form resource read once: what each object holds, in the order written,
// with where each item stood so that a refusal names the same line.
struct Item {
    // Offset in the source just after the property's value or the object's class name. Replay
    // copies it into the reader's position, so Fail counts lines up to there.
    std::size_t Pos = 0;
    // A property, or (with a class) an object and what it holds.
    std::string Name;
    // Empty for a property. Identifier refuses an empty name, so each parsed object has a class
    // and this test tells the two apart.
    std::string Class;
    Value Val;
    // Filled for objects only. A std::vector may hold the type still being defined, which is what
    // lets items nest to any depth.
    std::vector<Item> Items;
};

// The result of Parse. It holds no pointer to a component or into the text, so one instance can be
// replayed on many forms.
struct ParsedForm {
    // Set once the form's own name and class were read.
    bool Named = false;
    std::string Name;
    std::vector<Item> Items;
    // Where the text stops being well formed, told as a refusal; empty when
    // it is. What comes before it is still made, as a reader that makes
    // while it reads would, so that the same fault is met first.
    std::string Refusal;
};

class Reader {
public:
    // Copies the text, which must be a null-terminated string. A reader used for Replay needs the
    // same text that was parsed, as the stored offsets are turned into line numbers against it.
    explicit Reader(const char* text)
        : Src(text)
    {
    }

    // Reads the text alone, making nothing.
    ParsedForm Parse()
    {
        ParsedForm parsed;
        // The items are read straight into parsed, outside the reach of the unwinding, so whatever
        // was complete before the throw survives in the result.
        try {
            SkipSpace();
            Expect("object");
            std::string name = Identifier();
            Expect(":");
            Identifier(); // the form's class: the caller already constructed it
            // Stored only after the class was read too: a header that breaks off at the colon
            // leaves Named false, and Replay then leaves the form's name as it was.
            parsed.Name = std::move(name);
            parsed.Named = true;
            ParseBody(parsed.Items);
            SkipSpace();
            // ParseBody has consumed the form's own 'end', so only white space may be left.
            if (Pos < Src.size())
                Fail("text after the end of the form");
        } catch (const EReadError& e) {
            // The message already carries its line number, so Replay can throw it again as it
            // stands.
            parsed.Refusal = e.what();
        }
        return parsed;
    }

    // Makes what a read text holds on a new form, in the order written.
    void Replay(const ParsedForm& parsed, TForm* form)
    {
        if (parsed.Named)
            form->Name = parsed.Name;
        // The form is both the first target and the root, which owns each created component and
        // collects the event names.
        ReplayBody(parsed.Items, form, form);
        if (!parsed.Refusal.empty())
            throw EReadError(parsed.Refusal);
    }

private:
    // An object goes in before what it holds is read, so that a text cut
    // short inside it still makes it.
    void ParseBody(std::vector<Item>& items)
    {
        // Reads up to and including the 'end' that closes this object; running out of text first
        // is an error. Nested objects recurse, so each call consumes exactly one 'end'.
        while (true) {
            SkipSpace();
            if (Pos >= Src.size())
                Fail("missing 'end'");
            // PeekWord leaves the position alone, so the two keyword branches step over the word
            // themselves: 3 characters for 'end', 6 for 'object'.
            std::string word = PeekWord();
            if (word == "end") {
                Pos += 3;
                return;
            }
            Item item;
            if (word == "object") {
                Pos += 6;
                item.Name = Identifier();
                Expect(":");
                item.Class = Identifier();
                item.Pos = Pos;
                items.push_back(std::move(item));
                // The recursion appends to the new item's own list and not to items, so the
                // reference from back() stays valid throughout.
                ParseBody(items.back().Items);
            } else {
                item.Name = DottedName();
                Expect("=");
                item.Val = ReadValue();
                item.Pos = Pos;
                // Added only once its value was read, so a property cut short isn't replayed,
                // unlike an object.
                items.push_back(std::move(item));
            }
        }
    }

    // What a component is, asked once for all its properties: a form
    // resource sets a score of them on every form it makes.
    struct Kinds {
        // Each pointer is null when the component isn't of that type. Several can be set at once,
        // since a panel for instance is also a control.
        explicit Kinds(TComponent* target)
            : control(dynamic_cast<TControl*>(target))
            , form(dynamic_cast<TForm*>(target))
            , panel(dynamic_cast<TPanel*>(target))
            , shape(dynamic_cast<TShape*>(target))
            , staticText(dynamic_cast<TStaticText*>(target))
            , winControl(dynamic_cast<TWinControl*>(target))
        {
        }
        TControl* control;
        TForm* form;
        TPanel* panel;
        TShape* shape;
        TStaticText* staticText;
        TWinControl* winControl;
    };

    // Applies one object's items to target, recursing for nested objects. root stays the same at
    // each depth, while target becomes the child just created.
    void ReplayBody(const std::vector<Item>& items, TComponent* target, TForm* root)
    {
        const Kinds kinds(target);
        for (const Item& item : items) {
            // Needed before Create or Apply, since both may call Fail, which reports the line at
            // Pos.
            Pos = item.Pos;
            if (!item.Class.empty()) {
                // The form is the owner however deep the child sits; the object written around it
                // only becomes its Parent.
                TComponent* child = Create(item.Class, root);
                child->Name = item.Name;
                if (auto* control = dynamic_cast<TControl*>(child)) {
                    // The parent is set before the child's own properties are replayed. A
                    // container that is no window control leaves Parent unset.
                    if (kinds.winControl)
                        control->Parent = kinds.winControl;
                }
                ReplayBody(item.Items, child, root);
            } else {
                Apply(target, kinds, root, item.Name, item.Val);
            }
        }
    }

    // Only these four classes can be nested in a form; a new one needs a branch here and, for
    // properties of its own, a pointer in Kinds and a block in Apply.
    TComponent* Create(const std::string& cls, TForm* owner)
    {
        if (cls == "TPanel")
            return new TPanel(owner);
        if (cls == "TButton")
            return new TButton(owner);
        if (cls == "TStaticText")
            return new TStaticText(owner);
        if (cls == "TShape")
            return new TShape(owner);
        // Fail doesn't return, which is why this and the value functions below can end without a
        // return statement.
        Fail("class " + cls + " not found");
    }

    // Looks a name up and reports success. On false, out is left unchanged, so callers decide
    // whether a miss is an error.
    static bool Ident(const Value& v, const std::map<std::string, int>& names, int& out)
    {
        if (v.kind != Value::Identifier)
            return false;
        auto it = names.find(v.text);
        if (it == names.end())
            return false;
        out = it->second;
        return true;
    }

    // Takes a number or one of the named constants, so 'Color = clRed' and 'Color = 255' both
    // pass. Strings, sets and unlisted names are refused with the property's name.
    int Int(const Value& v, const std::string& prop)
    {
        static const std::map<std::string, int> constants = {
            { "clBlack", clBlack },
            { "clWhite", clWhite },
            { "clRed", clRed },
            { "clLime", clLime },
            { "clMedGray", clMedGray },
            { "clBtnFace", clBtnFace },
            { "clWindowText", clWindowText },
            { "clWindow", clWindow },
            { "clGray", clGray },
            { "clSilver", clSilver },
            { "clBlue", clBlue },
            { "clYellow", clYellow },
            { "clNone", clNone },
            { "DEFAULT_CHARSET", DEFAULT_CHARSET },
            { "ANSI_CHARSET", ANSI_CHARSET },
            { "CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET },
            { "crDefault", crDefault },
            { "crHandPoint", crHandPoint },
            { "crSizeNS", crSizeNS },
            { "crSizeWE", crSizeWE },
            { "crSizeNWSE", crSizeNWSE },
            { "crSizeNESW", crSizeNESW },
            { "crSizeAll", crSizeAll },
            { "crArrow", crArrow },
        };
        if (v.kind == Value::Integer)
            return static_cast<int>(v.number);
        int out = 0;
        if (Ident(v, constants, out))
            return out;
        Fail("invalid value for " + prop);
    }

    // Accepts exactly True and False, case included; the numbers 0 and 1 are refused.
    bool Bool(const Value& v, const std::string& prop)
    {
        if (v.kind == Value::Identifier && v.text == "True")
            return true;
        if (v.kind == Value::Identifier && v.text == "False")
            return false;
        Fail("invalid value for " + prop);
    }

    // Unlike Int, this takes names only. A plain number is refused, so the casts in Apply only see
    // values from the given table.
    int Enum(const Value& v, const std::map<std::string, int>& names, const std::string& prop)
    {
        int out = 0;
        if (!Ident(v, names, out))
            Fail("invalid value for " + prop);
        return out;
    }

    std::string Str(const Value& v, const std::string& prop)
    {
        if (v.kind != Value::String)
            Fail("invalid value for " + prop);
        return v.text;
    }

    // Sets one property on target. Blocks run from general to specific, and a match returns at
    // once; a name not matched in a block falls through to the next, ending at the refusal on the
    // last line.
    void Apply(TComponent* target, const Kinds& kinds, TForm* root, const std::string& prop, const Value& v)
    {
        // The name tables are static, so they are built on the first call and shared by later
        // ones.
        static const std::map<std::string, int> aligns = { { "alNone", alNone }, { "alTop", alTop }, { "alBottom", alBottom },
            { "alLeft", alLeft }, { "alRight", alRight }, { "alClient", alClient } };
        static const std::map<std::string, int> bevels
            = { { "bvNone", bvNone }, { "bvLowered", bvLowered }, { "bvRaised", bvRaised }, { "bvSpace", bvSpace } };
        static const std::map<std::string, int> shapes = { { "stRectangle", stRectangle }, { "stSquare", stSquare },
            { "stRoundRect", stRoundRect }, { "stRoundSquare", stRoundSquare }, { "stEllipse", stEllipse }, { "stCircle", stCircle } };
        static const std::map<std::string, int> penModes = { { "pmBlack", pmBlack }, { "pmWhite", pmWhite }, { "pmNop", pmNop },
            { "pmNot", pmNot }, { "pmCopy", pmCopy }, { "pmNotCopy", pmNotCopy }, { "pmMergePenNot", pmMergePenNot },
            { "pmMaskPenNot", pmMaskPenNot }, { "pmMergeNotPen", pmMergeNotPen }, { "pmMaskNotPen", pmMaskNotPen }, { "pmMerge", pmMerge },
            { "pmNotMerge", pmNotMerge }, { "pmMask", pmMask }, { "pmNotMask", pmNotMask }, { "pmXor", pmXor }, { "pmNotXor", pmNotXor } };
        static const std::map<std::string, int> penStyles = { { "psSolid", psSolid }, { "psDash", psDash }, { "psDot", psDot },
            { "psDashDot", psDashDot }, { "psDashDotDot", psDashDotDot }, { "psClear", psClear } };
        static const std::map<std::string, int> borders = { { "bsNone", bsNone }, { "bsSingle", bsSingle }, { "bsSizeable", bsSizeable },
            { "bsDialog", bsDialog }, { "bsToolWindow", bsToolWindow }, { "bsSizeToolWin", bsSizeToolWin } };
        static const std::map<std::string, int> formStyles = { { "fsNormal", fsNormal }, { "fsStayOnTop", fsStayOnTop } };

        TControl* control = kinds.control;
        TForm* form = kinds.form;
        TPanel* panel = kinds.panel;
        TShape* shape = kinds.shape;

        // 'OnClick = Button1Click' is only noted on the root, with its target, for later binding.
        // This test comes first and needs an identifier value; with a string or number the name
        // goes on to the ordinary properties.
        if (prop.size() > 2 && prop.compare(0, 2, "On") == 0 && v.kind == Value::Identifier) {
            root->AddPendingEvent(target, prop, v.text);
            return;
        }
        if (prop == "Tag") {
            target->Tag = Int(v, prop);
            return;
        }
        if (control) {
            if (prop == "Left")
                return void(control->Left = Int(v, prop));
            if (prop == "Top")
                return void(control->Top = Int(v, prop));
            if (prop == "Width")
                return void(control->Width = Int(v, prop));
            if (prop == "Height")
                return void(control->Height = Int(v, prop));
            if (prop == "Caption")
                return void(control->Caption = Str(v, prop));
            if (prop == "Color")
                return void(control->Color = Int(v, prop));
            if (prop == "Visible")
                return void(control->Visible = Bool(v, prop));
            if (prop == "Cursor")
                return void(control->Cursor = Int(v, prop));
            if (prop == "Align")
                return void(control->Align = static_cast<TAlign>(Enum(v, aligns, prop)));
            // On a control without a window the property is accepted and dropped, rather than
            // reaching the refusal at the end.
            if (prop == "TabOrder") {
                if (kinds.winControl)
                    kinds.winControl->TabOrder = Int(v, prop);
                return;
            }
            if (prop == "Font.Name")
                return void(control->Font->Name = Str(v, prop));
            if (prop == "Font.Height")
                return void(control->Font->Height = Int(v, prop));
            if (prop == "Font.Size")
                return void(control->Font->Size = Int(v, prop));
            if (prop == "Font.Color")
                return void(control->Font->Color = Int(v, prop));
            if (prop == "Font.Charset")
                return void(control->Font->Charset = static_cast<TFontCharset>(Int(v, prop)));
            // Style names are combined with bitwise or: [fsBold, fsItalic] gives fsBold |
            // fsItalic, a repeated name changes nothing, and [] gives 0, which clears the style.
            if (prop == "Font.Style") {
                if (v.kind != Value::Set)
                    Fail("invalid value for " + prop);
                static const std::map<std::string, int> styles
                    = { { "fsBold", fsBold }, { "fsItalic", fsItalic }, { "fsUnderline", fsUnderline }, { "fsStrikeOut", fsStrikeOut } };
                int s = 0;
                for (const std::string& item : v.items) {
                    auto it = styles.find(item);
                    if (it == styles.end())
                        Fail("invalid value for " + prop);
                    s |= it->second;
                }
                return void(control->Font->Style = s);
            }
        }
        if (form) {
            if (prop == "BorderStyle")
                return void(form->BorderStyle = static_cast<TFormBorderStyle>(Enum(v, borders, prop)));
            if (prop == "FormStyle")
                return void(form->FormStyle = static_cast<TFormStyle>(Enum(v, formStyles, prop)));
            if (prop == "OldCreateOrder")
                return void(form->OldCreateOrder = Bool(v, prop));
            if (prop == "PixelsPerInch")
                return void(form->PixelsPerInch = Int(v, prop));
            if (prop == "TextHeight")
                return void(form->TextHeight = Int(v, prop));
            if (prop == "TransparentColor")
                return void(form->TransparentColor = Bool(v, prop));
            if (prop == "TransparentColorValue")
                return void(form->TransparentColorValue = Int(v, prop));
            if (prop == "AlphaBlend")
                return void(form->AlphaBlend = Bool(v, prop));
            if (prop == "AlphaBlendValue")
                return void(form->AlphaBlendValue = static_cast<BYTE>(Int(v, prop)));
        }
        if (panel) {
            if (prop == "BevelInner")
                return void(panel->BevelInner = static_cast<TBevelCut>(Enum(v, bevels, prop)));
            if (prop == "BevelOuter")
                return void(panel->BevelOuter = static_cast<TBevelCut>(Enum(v, bevels, prop)));
            if (prop == "BevelWidth")
                return void(panel->BevelWidth = Int(v, prop));
        }
        if (shape) {
            if (prop == "Shape")
                return void(shape->Shape = static_cast<TShapeType>(Enum(v, shapes, prop)));
            if (prop == "Pen.Mode")
                return void(shape->Pen->Mode = static_cast<TPenMode>(Enum(v, penModes, prop)));
            if (prop == "Pen.Style")
                return void(shape->Pen->Style = static_cast<TPenStyle>(Enum(v, penStyles, prop)));
            if (prop == "Pen.Color")
                return void(shape->Pen->Color = Int(v, prop));
            if (prop == "Pen.Width")
                return void(shape->Pen->Width = Int(v, prop));
            if (prop == "Brush.Color")
                return void(shape->Brush->Color = Int(v, prop));
        }
        if (kinds.staticText && prop == "AutoSize")
            return void(kinds.staticText->AutoSize = Bool(v, prop));
        Fail("property " + prop + " does not exist");
    }

    // ----- lexing -----

    [[noreturn]] void Fail(const std::string& why)
    {
        int line = 1;
        for (std::size_t i = 0; i < Pos && i < Src.size(); ++i)
            if (Src[i] == '\n')
                ++line;
        throw EReadError("Error reading form resource, line " + std::to_string(line) + ": " + why);
    }

    void SkipSpace()
    {
        // The cast to unsigned char matters here and in the other character tests: the cctype
        // functions are undefined for negative values, which bytes of non-ASCII text can be where
        // char is signed.
        while (Pos < Src.size() && std::isspace(static_cast<unsigned char>(Src[Pos])))
            ++Pos;
    }

    // Returns the word at Pos without moving; callers skip white space first.
    std::string PeekWord()
    {
        std::size_t p = Pos;
        while (p < Src.size() && (std::isalnum(static_cast<unsigned char>(Src[p])) || Src[p] == '_'))
            ++p;
        std::size_t end = p;
        // A word followed by a dot is the start of a dotted property name, so it comes back empty
        // and can't be taken for 'end' or 'object'.
        if (p < Src.size() && (Src[p] == '.' || Src[p] == '_'))
            return "";
        return Src.substr(Pos, end - Pos);
    }

    void Expect(const std::string& token)
    {
        SkipSpace();
        // Near the end of the text compare sees a shorter piece, which can't equal the token, so a
        // cut-off text is refused here as well.
        if (Src.compare(Pos, token.size(), token) != 0)
            Fail("'" + token + "' expected");
        Pos += token.size();
    }

    // Skips leading space, then takes letters, digits and underscores. Each success moves Pos
    // forward by at least one character, which the loops calling it rely on to end.
    std::string Identifier()
    {
        SkipSpace();
        std::size_t start = Pos;
        while (Pos < Src.size() && (std::isalnum(static_cast<unsigned char>(Src[Pos])) || Src[Pos] == '_'))
            ++Pos;
        if (Pos == start)
            Fail("name expected");
        return Src.substr(start, Pos - start);
    }

    // Joins sub-property names such as Font.Name into one string, the form in which Apply compares
    // them.
    std::string DottedName()
    {
        std::string name = Identifier();
        while (Pos < Src.size() && Src[Pos] == '.') {
            ++Pos;
            name += "." + Identifier();
        }
        return name;
    }

    // The first character picks the kind: a digit or minus sign, a quote or #, an opening bracket,
    // and otherwise a name.
    Value ReadValue()
    {
        SkipSpace();
        Value v;
        if (Pos >= Src.size())
            Fail("value expected");
        char c = Src[Pos];
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            // Steps over the first character unseen, since it may be the minus sign; the loop then
            // takes digits only.
            std::size_t start = Pos++;
            while (Pos < Src.size() && std::isdigit(static_cast<unsigned char>(Src[Pos])))
                ++Pos;
            v.kind = Value::Integer;
            try {
                v.number = std::stoll(Src.substr(start, Pos - start));
            } catch (...) {
                Fail("number expected");
            }
            return v;
        }
        if (c == '\'' || c == '#') {
            v.kind = Value::String;
            v.text = ReadString();
            return v;
        }
        if (c == '[') {
            ++Pos;
            v.kind = Value::Set;
            SkipSpace();
            // '[akTop, akLeft]' gives two items and '[]' none. If the text ends inside the set the
            // loop stops too, and Expect then refuses it.
            while (Pos < Src.size() && Src[Pos] != ']') {
                v.items.push_back(Identifier());
                SkipSpace();
                if (Pos < Src.size() && Src[Pos] == ',')
                    ++Pos;
                SkipSpace();
            }
            Expect("]");
            return v;
        }
        v.kind = Value::Identifier;
        // Not checked against a list here: whether the name means anything depends on the
        // property, which is settled in Apply.
        v.text = DottedName();
        return v;
    }

    // 'text' with '' for a quote, and #nnn for a character by its code;
    // pieces follow one another without space.
    std::string ReadString()
    {
        // Pieces are gathered as a QString so that quoted UTF-8 text and character codes join in
        // one encoding; the result goes back as UTF-8. For example 'It''s'#33 gives It's and then
        // code 33, so It's!
        QString out;
        while (Pos < Src.size()) {
            if (Src[Pos] == '\'') {
                ++Pos;
                std::string piece;
                while (true) {
                    if (Pos >= Src.size())
                        Fail("unterminated string");
                    if (Src[Pos] == '\'') {
                        // Two quotes in a row stand for one and the piece goes on; this must be
                        // tested before a single quote is taken as the end.
                        if (Pos + 1 < Src.size() && Src[Pos + 1] == '\'') {
                            piece += '\'';
                            Pos += 2;
                            continue;
                        }
                        ++Pos;
                        break;
                    }
                    piece += Src[Pos++];
                }
                out += QString::fromStdString(piece);
            } else if (Src[Pos] == '#') {
                ++Pos;
                std::size_t start = Pos;
                while (Pos < Src.size() && std::isdigit(static_cast<unsigned char>(Src[Pos])))
                    ++Pos;
                // Seven digits are enough for the largest code allowed, 1114111, and keep the
                // value within what stoul can return, so the call below doesn't throw.
                if (Pos == start || Pos - start > 7)
                    Fail("character code expected");
                unsigned long code = std::stoul(Src.substr(start, Pos - start));
                if (code == 0 || code > 0x10FFFF)
                    Fail("character code out of range");
                char32_t ch = static_cast<char32_t>(code);
                out += QString::fromUcs4(&ch, 1);
            } else {
                // The first character that starts no piece ends the string and is left for the
                // caller.
                break;
            }
        }
        return out.toStdString();
    }

    std::string Src;
    // While parsing, the next character to read; while replaying, the offset of the item at hand.
    // Fail uses it in both cases.
    std::size_t Pos = 0;
};

} // namespace

namespace platform::detail {

namespace {

    // Chains the children of each window in their stored keyboard order, then
    // their own children after them.
    void ApplyTabOrder(TWinControl* parent, QWidget*& last)
    {
        std::vector<TWinControl*> children;
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)))
                children.push_back(w);
        // Negative orders count as INT_MAX and go last, and the stable sort keeps equal ones in
        // child order: 2, -1, 0 becomes 0, 2, -1.
        std::stable_sort(children.begin(), children.end(), [](TWinControl* a, TWinControl* b) {
            return (a->TabOrder < 0 ? INT_MAX : a->TabOrder) < (b->TabOrder < 0 ? INT_MAX : b->TabOrder);
        });
        for (TWinControl* child : children) {
            QWidget* w = TControlImpl::Of(child)->widget;
            // A widget that doesn't take focus by Tab is left out of the chain, but its children
            // are still visited below.
            if (w && w->focusPolicy() & Qt::TabFocus) {
                // The first widget has nothing before it, so it only becomes the start of the
                // chain.
                if (last)
                    QWidget::setTabOrder(last, w);
                last = w;
            }
            ApplyTabOrder(child, last);
        }
    }

} // namespace

// Fills form from text, throwing EReadError on a bad resource. By then the items before the fault
// have been made on the form, and the tab order hasn't been applied.
void ReadFormResource(TForm* form, const char* text)
{
    // Every point window and handle reads the same resource, so its text is
    // read once.
    static std::map<std::string, std::shared_ptr<const ParsedForm>, std::less<>> parsed;
    // Keeps the parsed form alive during the replay. Without the cache it is the only owner, and
    // the tree is freed on return.
    std::shared_ptr<const ParsedForm> known;
    if (platform::Optimised(platform::CachedForms)) {
        // The map's std::less<> allows a lookup by string_view, so a hit needs no copy of the text
        // for the key. The key is the whole text, not the pointer.
        if (auto found = parsed.find(std::string_view(text)); found != parsed.end())
            known = found->second;
        else
            known = parsed.emplace(std::string(text), std::make_shared<const ParsedForm>(Reader(text).Parse())).first->second;
    } else {
        known = std::make_shared<const ParsedForm>(Reader(text).Parse());
    }
    // A fresh reader over the same text: the cached tree has offsets only, and the text is needed
    // to turn them into line numbers.
    Reader(text).Replay(*known, form);
    QWidget* last = nullptr;
    // Waits for the replay to finish, as a TabOrder may be set and siblings added at any point of
    // the resource.
    ApplyTabOrder(form, last);
}

} // namespace platform::detail
