/*
 * Puts the main window together and runs the program. The form's constructor ties its controls to
 * the resource, then builds the editor on the drawing panel and the session on the editor;
 * FormDestroy takes them down in the opposite order. WinMain creates both forms, opens StartFile
 * if one is set and enters the message loop, all inside Guarded, which turns an exception into a
 * report and an exit status.
 */
#include "app/Unit1.h"

#include "editor/uDravel.h"
#include "handles/uPointerForm.h"
#include "platform/vcl_accessible.h"
#include "platform/vcl_session.h"
#include "session/Session.h"

#include <new>

#include "Unit1.dfm.h"

TForm1* Form1 = nullptr;
_Dravel* Editor = nullptr;
std::string StartFile;

namespace {

// The table is built on the first call and shared afterwards. The strings are names to be matched,
// so renaming a control or handler in the resource means changing it here too.
const TForm::TPublished<TForm1>& Published()
{
    static const auto table = [] {
        TForm::TPublished<TForm1> t;
        t.Field("StaticText1", &TForm1::StaticText1)
            .Field("Panel2", &TForm1::Panel2)
            .Field("Shape1", &TForm1::Shape1)
            .Field("Panel1", &TForm1::Panel1)
            .Field("Panel3", &TForm1::Panel3)
            .Field("Button1", &TForm1::Button1)
            .Field("Button2", &TForm1::Button2)
            .Field("Button3", &TForm1::Button3)
            .Field("Button4", &TForm1::Button4)
            .Field("Button5", &TForm1::Button5)
            .Handler("FormDestroy", &TForm1::FormDestroy)
            .Handler("Button1Click", &TForm1::Button1Click)
            .Handler("Button4Click", &TForm1::Button4Click);
        return t;
    }();
    return table;
}

} // namespace

TForm1::TForm1(TComponent* Owner)
    : TForm(Owner, Unit1Resource)
{
    // Has to come first: the editor and the session are built on Panel1, which this sets.
    Published().Bind(*this);
    Editor = new _Dravel(Panel1);
    Editor->SetOnPixel(MakeMethod(this, &TForm1::ShowPixel));
    Session = new TEditingSession(this, Panel1, Editor);
    CreateViewCommands();
    Session->View = View;
    DescribeForAssistiveTools(Panel1, TAccessibleRole::Canvas, "Drawing");
    DescribeForAssistiveTools(Panel3, TAccessibleRole::ToolBar, "Tools");
    DescribeForAssistiveTools(Shape1, TAccessibleRole::Graphic, "Colour under the mouse");
}

void TForm1::FormDestroy(TObject*)
{
    // The session was given the editor, so it goes before the editor does.
    delete Session;
    Session = nullptr;
    DestroyViewCommands();
    if (Editor)
        delete Editor;
}

void TForm1::Button1Click(TObject* Sender)
{
    auto* button = dynamic_cast<TComponent*>(Sender);
    if (!button)
        return;
    // The buttons share this handler and differ by Tag: 2, 3 and 4 become AddBezier with 1, 2 and
    // 3. Other tags do nothing.
    switch (button->Tag) {
    case 1:
        Editor->AddCurve(1);
        break;
    case 2:
        Editor->AddBezier(1);
        break;
    case 3:
        Editor->AddBezier(2);
        break;
    case 4:
        Editor->AddBezier(3);
        break;
    default:
        break;
    }
}

void TForm1::Button4Click(TObject*) { Editor->DeleteFirstCurve(); }

void TForm1::ShowPixel(TColor Colour, TPoint Pos)
{
    Shape1->Brush->Color = Colour;
    StaticText1->Caption = "(" + IntToStr(Pos.x) + "," + IntToStr(Pos.y) + ")";
}

int WinMain()
{
    return Guarded([] {
        Application->Initialize();
        ReserveMemoryForReports();
        Application->CreateForm(Form1);
        Application->CreateForm(PointerForm);
        // Runs after CreateForm has set Form1, whose session opens the file.
        if (!StartFile.empty())
            Form1->Session->OpenAtStart(StartFile);
        Form1->Session->StartKeepingWork();
        Application->Run();
    });
}

int Guarded(const std::function<void()>& Steps)
{
    try {
        Steps();
        return 0;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("Out of memory: the editor cannot start.");
    } catch (const Exception& e) {
        Application->ShowException(&e);
    } catch (...) {
        // An exception of an unknown type carries no text that could be read here, so an empty
        // Exception is shown in its place.
        Exception replacement("");
        Application->ShowException(&replacement);
    }
    return ExitStartFailed;
}
