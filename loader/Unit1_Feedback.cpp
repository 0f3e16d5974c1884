// The main window's layout and its operator-feedback operations.
#include "Unit1Frame.h"

#include "controls/Text.h"

#include <cstdlib>

using controls::Rect;

namespace {

// Narrow texts reach the window through a conversion buffer of this many UTF-16 units.
constexpr std::size_t kConversionUnits = 256;

// Unlike the frame's other narrow texts, this conversion passes no buffer size.
std::u16string decimal(long long value)
{
    return controls::fromSystem(std::to_string(value));
}

} // namespace

TTntForm1Frame::TTntForm1Frame(Services services)
    : controls::Form("TntForm1"), MainPanel(this, "MainPanel"), StateLabel(&MainPanel, "StateLabel"),
      TntPanel1(&MainPanel, "TntPanel1"), TntGroupBox1(&TntPanel1, "TntGroupBox1"),
      Edit1(&TntGroupBox1, "Edit1"), Edit2(&TntGroupBox1, "Edit2"), Edit3(&TntGroupBox1, "Edit3"),
      Edit4(&TntGroupBox1, "Edit4"), TntLabel2(&TntPanel1, "TntLabel2"),
      EditTimeout(&TntPanel1, "EditTimeout"), ProgressPanel(&TntPanel1, "ProgressPanel"),
      ProgressLabel(&ProgressPanel, "ProgressLabel"), TntLabel1(&ProgressPanel, "TntLabel1"),
      ProgressBar(&ProgressPanel, "ProgressBar"), ProgressValueLabel(&ProgressPanel, "ProgressValueLabel"),
      ProgressLabelps(&ProgressPanel, "ProgressLabelps"), TntListView1(&MainPanel, "TntListView1"),
      Panel1(&MainPanel, "Panel1"), TntButton4(&Panel1, "TntButton4"), Button1(&Panel1, "Button1"),
      Button4(&Panel1, "Button4"), TntButton3(&Panel1, "TntButton3"), Button5(&MainPanel, "Button5"),
      ValuesGroup(&MainPanel, "ValuesGroup"), Memo(&ValuesGroup, "Memo"),
      TntButton2(&ValuesGroup, "TntButton2"), Clear(&ValuesGroup, "Clear"), Label1(&MainPanel, "Label1"),
      services_(std::move(services))
{
    // After this branch dialogs_ is never null: either the application's dialogs (not owned) or a
    // NullDialogs owned by the frame.
    if (services_.dialogs) {
        dialogs_ = services_.dialogs;
    } else {
        ownDialogs_ = std::make_unique<controls::NullDialogs>();
        dialogs_ = ownDialogs_.get();
    }

    setGeometry({0, 0, 565, 524});
    setColour(controls::kWindow);
    MainPanel.setGeometry({0, 0, 565, 524});

    StateLabel.setGeometry({8, 8, 0, 13});
    StateLabel.setColour(controls::kBlue);
    StateLabel.transparent = true;

    TntPanel1.setGeometry({8, 24, 537, 57});
    TntGroupBox1.setGeometry({0, 0, 145, 49});
    TntGroupBox1.setText(u"IP");
    TntGroupBox1.setColour(controls::kGrey);
    // Each field is 33 pixels wide and placed 32 apart, at lefts 8, 40, 72 and 104, so neighbours
    // overlap by one pixel. Three characters are enough for any octet up to 255.
    int left = 8;
    for (controls::Edit* field : {&Edit1, &Edit2, &Edit3, &Edit4}) {
        field->setGeometry({left, 16, 33, 21});
        field->maxLength = 3;
        left += 32;
    }
    // These handlers also run when WriteIpOctets fills the fields, not only when the operator
    // types.
    Edit1.onChange = [this] { Edit1Change(); };
    Edit2.onChange = [this] { Edit2Change(); };
    Edit3.onChange = [this] { Edit3Change(); };
    Edit4.onChange = [this] { Edit4Change(); };

    TntLabel2.setGeometry({168, 0, 0, 13});
    TntLabel2.setText(u"timeout (ms)");
    TntLabel2.setColour(controls::kGrey);
    EditTimeout.setGeometry({168, 16, 57, 21});
    // ReadTimeoutField returns the caller's fallback when this text is not a number.
    EditTimeout.setText(u"500");

    ProgressPanel.setGeometry({296, 8, 241, 33});
    ProgressLabel.setGeometry({8, 0, 0, 13});
    ProgressLabel.setText(u"Progress");
    ProgressLabel.setColour(controls::kGrey);
    TntLabel1.setGeometry({65, 0, 0, 13});
    TntLabel1.setColour(controls::kBlue);
    ProgressBar.setGeometry({11, 16, 166, 16});
    // The 0 to 100 range makes the bar's position a percentage, matching the "%" label beside the
    // number.
    ProgressBar.setRange(0, 100);
    ProgressValueLabel.setGeometry({192, 16, 0, 13});
    ProgressValueLabel.setText(u"0");
    ProgressValueLabel.setColour(controls::kGrey);
    ProgressLabelps.setGeometry({216, 16, 0, 13});
    ProgressLabelps.setText(u"%");
    ProgressLabelps.setColour(controls::kGrey);

    TntListView1.setGeometry({8, 80, 545, 401});
    TntListView1.setColumns({{u"Mac", 130},
                             {u"Ip", 90},
                             {u"Model", 70},
                             {u"Version", -1},
                             {u"Proc", -1},
                             {u"Net", -1},
                             {u"Result", 100}});

    Panel1.setGeometry({8, 472, 553, 49});
    TntButton4.setGeometry({0, 16, 113, 25});
    TntButton4.setText(u"Find Cameras");
    Button1.setGeometry({160, 16, 113, 25});
    Button1.setText(u"Upgrade Firmware");
    Button4.setGeometry({280, 16, 113, 25});
    Button4.setText(u"Upgrade Hardware");
    TntButton3.setGeometry({432, 16, 113, 25});
    TntButton3.setText(u"Close");
    // Only the Close button is bound here; TTntForm1's PerCameraBindings binds the command
    // buttons.
    TntButton3.onClick = [this] { TntButton3Click(); };

    // Beyond the right edge of the client area.
    Button5.setGeometry({600, 16, 75, 25});
    // Button5 and the Values group sit at left 600, beyond the 565-pixel window width.
    Button5.setText(u"Button5");
    ValuesGroup.setGeometry({600, 80, 185, 145});
    ValuesGroup.setText(u"Values");
    Memo.setGeometry({8, 16, 169, 89});
    TntButton2.setGeometry({8, 112, 75, 25});
    TntButton2.setText(u"Save");
    Clear.setGeometry({102, 112, 75, 25});
    Clear.setText(u"Clear");

    Label1.setGeometry({8, 0, 0, 13});
    Label1.setText(u"Label1");
    Label1.setColour(controls::kRed);
    // ShowDiagnostic writes into this hidden label without repainting it.
    Label1.setVisible(false);

    onActivate = [this] { TntFormActivate(); };
    onDeactivate = [this] { TntFormDeactivate(); };
}

TTntForm1Frame::~TTntForm1Frame() = default;

void TTntForm1Frame::ShowStatus(const std::string& text, std::uint8_t kind)
{
    // Kind 0 turns the label blue and kind 1 red; any other kind keeps its current colour.
    if (kind == 0)
        StateLabel.setColour(controls::kBlue);
    else if (kind == 1)
        StateLabel.setColour(controls::kRed);
    StateLabel.setText(controls::fromSystem(text));
    StateLabel.repaint();
}

void TTntForm1Frame::ShowErrorW(const std::u16string& text)
{
    StateLabel.setColour(controls::kRed);
    // An empty text clears the label instead of showing "Error: " alone.
    StateLabel.setText(text.empty() ? std::u16string() : u"Error: " + text);
    StateLabel.repaint();
}

void TTntForm1Frame::ShowError(const std::string& text)
{
    // Narrow error texts pass through the kConversionUnits buffer of 256 UTF-16 units.
    ShowErrorW(controls::fromSystem(text, kConversionUnits));
}

void TTntForm1Frame::ShowInfo(const std::string& text)
{
    StateLabel.setText(std::u16string());
    StateLabel.setColour(controls::kBlue);
    StateLabel.setText(controls::fromSystem(text));
    StateLabel.repaint();
}

void TTntForm1Frame::SetProgress(std::int32_t value)
{
    ProgressBar.setPosition(value);
    // The number is read back from the bar rather than taken from value, so the label always shows
    // what the bar holds.
    const std::u16string number = decimal(ProgressBar.position());
    ProgressValueLabel.setText(number);
    // The number's label sizes itself to its text; the percent sign follows 4 pixels after it.
    ProgressValueLabel.setWidth(controls::measureText(ProgressValueLabel.font(), number));
    // The percent sign is placed 4 pixels past the number's right edge, so it moves as the number
    // gets wider or narrower.
    ProgressLabelps.setLeft(ProgressValueLabel.geometry().right() + 4);
    ProgressBar.repaint();
    ProgressValueLabel.repaint();
    ProgressLabelps.repaint();
    ProgressPanel.repaint();
}

void TTntForm1Frame::SetCameraLabel(const std::u16string& text)
{
    TntLabel1.setText(text);
    TntLabel1.repaint();
}

void TTntForm1Frame::ShowWarning(const std::string& text)
{
    // An empty text hides the warning window and clears its panel.
    if (text.empty()) {
        TntForm2.TntPanel1.setText(std::u16string());
        TntForm2.setVisible(false);
        return;
    }
    // The warning window's title is the main window's caption plus " - WARNING", and its width is
    // the text's measured width plus 16.
    TntForm2.setText(this->text() + u" - WARNING");
    const std::u16string shown = controls::fromSystem(text, kConversionUnits);
    TntForm2.setWidth(controls::measureText(TntForm2.font(), shown) + 16);
    TntForm2.TntPanel1.setText(shown);
    // The window is placed 8 pixels inside the main window's top-left corner only when it is
    // hidden; while it is shown, a new warning changes its text and width but not its position.
    if (!TntForm2.visible()) {
        Rect place = TntForm2.geometry();
        place.left = geometry().left + 8;
        place.top = geometry().top + 8;
        TntForm2.setGeometry(place);
        TntForm2.setVisible(true);
        TntForm2.bringToFront();
    }
}

void TTntForm1Frame::ShowErrorBox(const std::u16string& text)
{
    dialogs_->errorBox(this->text(), text);
}

bool TTntForm1Frame::AskQuestion(const std::u16string& text, const std::u16string& title)
{
    // The dialogs interface takes the title first, so the two arguments are swapped here.
    return dialogs_->questionBox(title, text);
}

void TTntForm1Frame::PumpMessages()
{
    // Without a pump this returns at once, and any loop that waits for the operator sees no input.
    if (services_.pump)
        services_.pump->pump();
}

void TTntForm1Frame::EnableControls(bool on)
{
    // Only the children of Panel1 and TntGroupBox1 change. The list, the time-out field, Button5
    // and the Values group stay enabled. TntButton3 is in Panel1, which is why Busy() is true
    // exactly while a command runs.
    for (controls::Control* group :
         {static_cast<controls::Control*>(&Panel1), static_cast<controls::Control*>(&TntGroupBox1)})
        for (controls::Control* child : group->children())
            child->setEnabled(on);
}

void TTntForm1Frame::RunCommandFrame(const std::function<void()>& body)
{
    // Only std::exception and the form library's exception are caught, and both end up as an error
    // in the status line.
    EnableControls(false);
    try {
        body();
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (const controls::Exception& e) {
        ShowError(e.Message());
    }
    EnableControls(true);
}

void TTntForm1Frame::HandleEvent(const std::function<void()>& handler)
{
    // An exception of any other type reaches the exception display with an empty text.
    try {
        handler();
    } catch (const std::exception& e) {
        dialogs_->showException(controls::fromSystem(e.what()));
    } catch (const controls::Exception& e) {
        dialogs_->showException(controls::fromSystem(e.Message()));
    } catch (...) {
        dialogs_->showException(std::u16string());
    }
}

void TTntForm1Frame::ShowDiagnostic(const std::string& text)
{
    Label1.setText(controls::fromSystem(text));
}

std::int32_t TTntForm1Frame::ReadTimeoutField(std::int32_t fallback)
{
    // FindCameras passes 5 as the fallback, so a non-numeric field gives a time-out of 5.
    return controls::StrToIntDef(EditTimeout.text(), fallback);
}

void TTntForm1Frame::TntButton3Click()
{
    // Disabling the button makes Busy() report true from here on, so a later close-box query asks
    // for confirmation.
    TntButton3.setEnabled(false);
    quitRequested_ = true;
    if (services_.quit)
        services_.quit();
}

bool TTntForm1Frame::TntFormCloseQuery()
{
    // When idle the window may close without asking. When busy, the cancel flag takes the
    // operator's answer, and a running command sees it through CancelRequested.
    if (!Busy()) {
        cancel = 1;
        return true;
    }
    const bool yes = AskQuestion(u"Are you sure ?", u"Close - " + text());
    cancel = yes ? 1 : 0;
    return yes;
}

void TTntForm1Frame::TntFormClose()
{
    // The flag is set before ending, so a headless run where exitNow returns can tell that the
    // clean end must not follow.
    endedAtOnce_ = true;
    // Without exitNow, std::_Exit(0) ends the process without running destructors or exit
    // handlers, so TntFormDestroy's settings save does not happen.
    if (services_.exitNow)
        services_.exitNow();
    else
        std::_Exit(0);
}

void TTntForm1Frame::RequestClose()
{
    // When the query refuses, nothing else happens and the window stays open.
    if (TntFormCloseQuery())
        TntFormClose();
}
