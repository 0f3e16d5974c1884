// Operator feedback of the main window: status colours and prefix, progress, warning window,
// enabling, the time-out field and both close paths.
#include "Unit1Frame.h"
#include "controls/Text.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

using controls::kBlue;
using controls::kRed;
using tamvik::test::ScriptedDialogs;
using tamvik::test::utf8;

namespace {

// Each test gets a fresh window wired to scripted dialogs, with a null second callback, a third
// callback that counts quits and a fourth that counts exits. The close tests below tell the two
// counters apart.
struct FeedbackTest : ::testing::Test {
    FeedbackTest()
    {
        // Ten pixels per character makes widths easy to check.
        controls::setTextMeasurer(
            [](const controls::Font&, const std::u16string& t) { return 10 * static_cast<int>(t.size()); });
    }
    // Clears the measurer installed by the constructor, so the ten-pixel rule ends with the
    // fixture.
    ~FeedbackTest() override { controls::setTextMeasurer(nullptr); }

    ScriptedDialogs dialogs;
    int exits = 0;
    int quits = 0;
    TTntForm1Frame form{{&dialogs, nullptr, [this] { ++quits; }, [this] { ++exits; }}};
    // Reads the label's UTF-16 text back as UTF-8, so expectations can be plain strings.
    std::string status() const { return utf8(form.StateLabel.text()); }
};

// Kind 0 and ShowInfo paint blue, while kind 1 and every error paint red. Only ShowError adds
// "Error: ", and kind 2 sets no colour of its own.
TEST_F(FeedbackTest, StatusColoursAndErrorPrefix)
{
    form.ShowStatus("working", 0);
    EXPECT_EQ(status(), "working");
    EXPECT_EQ(form.StateLabel.colour(), kBlue);

    // Kind 1 is red but never gets the error prefix.
    form.ShowStatus("stopped", 1);
    EXPECT_EQ(status(), "stopped");
    EXPECT_EQ(form.StateLabel.colour(), kRed);

    form.ShowError("no answer");
    EXPECT_EQ(status(), "Error: no answer");
    EXPECT_EQ(form.StateLabel.colour(), kRed);

    // An empty error empties the line and leaves it red, so a later kind 2 status is red too.
    form.ShowErrorW(u"");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(form.StateLabel.colour(), kRed);
    form.ShowStatus("kept colour", 2);
    EXPECT_EQ(status(), "kept colour");
    EXPECT_EQ(form.StateLabel.colour(), kRed);

    // ShowInfo turns the line blue again and adds no prefix, just as kind 0 does.
    form.ShowInfo("processing");
    EXPECT_EQ(status(), "processing");
    EXPECT_EQ(form.StateLabel.colour(), kBlue);
}

TEST_F(FeedbackTest, EveryFeedbackRepaintsAtOnce)
{
    // Counts are taken relative to the value before, so repaints made while the window was built
    // do not matter.
    const int before = form.StateLabel.repaints();
    form.ShowStatus("a", 0);
    form.ShowError("b");
    form.ShowInfo("c");
    EXPECT_EQ(form.StateLabel.repaints(), before + 3);
    // SetCameraLabel follows the same rule on the camera label: it sets the text and repaints
    // exactly once.
    const int label = form.TntLabel1.repaints();
    form.SetCameraLabel(u"camera 1 of 2");
    EXPECT_EQ(utf8(form.TntLabel1.text()), "camera 1 of 2");
    EXPECT_EQ(form.TntLabel1.repaints(), label + 1);
}

TEST_F(FeedbackTest, ErrorTextsPassThroughTheConversionBuffer)
{
    // 255 units fit the 256-unit buffer whole; a longer text keeps its first 255.
    const std::string fits(255, 'x');
    form.ShowError(fits);
    EXPECT_EQ(status(), "Error: " + fits);
    // The prefix is added after the conversion and does not count against the limit: 300 y's come
    // out as "Error: " plus 255 y's.
    form.ShowError(std::string(300, 'y'));
    EXPECT_EQ(status(), "Error: " + std::string(255, 'y'));
    // UTF-8 texts arrive as their characters.
    form.ShowError("caf\xC3\xA9");
    // The bytes C3 A9 are the UTF-8 form of é, so the label holds the single unit U+00E9 rather
    // than two.
    EXPECT_EQ(form.StateLabel.text(), u"Error: caf\u00E9");
}

TEST_F(FeedbackTest, ProgressIsClampedAndThePercentSignFollowsTheNumber)
{
    const struct {
        int value;
        int shown;
    } cases[] = {{150, 100}, {-5, 0}, {7, 7}, {100, 100}, {0, 0}};
    for (const auto& c : cases) {
        form.SetProgress(c.value);
        EXPECT_EQ(form.ProgressBar.position(), c.shown) << c.value;
        EXPECT_EQ(utf8(form.ProgressValueLabel.text()), std::to_string(c.shown)) << c.value;
        // The percent sign's left edge is 192, plus the number's width, plus 4. For 100 that is
        // 192+30+4=226, and for 7 it is 192+10+4=206.
        const int numberWidth = 10 * static_cast<int>(std::to_string(c.shown).size());
        EXPECT_EQ(form.ProgressLabelps.geometry().left, 192 + numberWidth + 4) << c.value;
    }
    // Only checks that the panel was repainted at all, not how often.
    EXPECT_GT(form.ProgressPanel.repaints(), 0);
}

TEST_F(FeedbackTest, WarningWindowKeepsItsPlaceWhileVisible)
{
    form.setText(u"VK - Tamvik");
    form.setGeometry({100, 50, 565, 524});
    form.ShowWarning("Power the camera off");
    const TTntForm2& warning = form.TntForm2;
    EXPECT_TRUE(warning.visible());
    EXPECT_EQ(utf8(warning.text()), "VK - Tamvik - WARNING");
    EXPECT_EQ(utf8(warning.TntPanel1.text()), "Power the camera off");
    // The warning sits 8 px right of and below the main window's corner, so (100,50) gives
    // (108,58).
    EXPECT_EQ(warning.geometry().left, 108);
    EXPECT_EQ(warning.geometry().top, 58);
    // The width is the text's width plus 16: "Power the camera off" has 20 characters, so
    // 200+16=216.
    EXPECT_EQ(warning.geometry().width, 20 * 10 + 16);

    // While the warning stays visible, moving the main window does not move it. The width, the
    // caption and the text still follow the new call: 9 characters give 106.
    form.setGeometry({300, 300, 565, 524});
    form.setText(u"VK - Other");
    form.ShowWarning("Wait 10 s");
    EXPECT_EQ(warning.geometry().left, 108);
    EXPECT_EQ(warning.geometry().top, 58);
    EXPECT_EQ(warning.geometry().width, 9 * 10 + 16);
    EXPECT_EQ(utf8(warning.text()), "VK - Other - WARNING");
    EXPECT_EQ(utf8(warning.TntPanel1.text()), "Wait 10 s");

    // An empty warning hides the window and empties its panel.
    form.ShowWarning("");
    EXPECT_FALSE(warning.visible());
    EXPECT_EQ(warning.TntPanel1.text(), u"");
}

TEST_F(FeedbackTest, EnableControlsTouchesButtonsAndOctetsOnly)
{
    // Disabling reaches the four buttons and the four octet fields and sets Busy. The time-out
    // field and the list stay enabled.
    form.EnableControls(false);
    const std::vector<const controls::Control*> touched = {&form.TntButton4, &form.Button1, &form.Button4,
                                                           &form.TntButton3, &form.Edit1,   &form.Edit2,
                                                           &form.Edit3,      &form.Edit4};
    for (const controls::Control* c : touched)
        EXPECT_FALSE(c->enabled()) << c->name();
    EXPECT_TRUE(form.EditTimeout.enabled());
    EXPECT_TRUE(form.TntListView1.enabled());
    EXPECT_TRUE(form.Busy());
    // Enabling clears Busy and re-enables the fields.
    form.EnableControls(true);
    EXPECT_FALSE(form.Busy());
    EXPECT_TRUE(form.Edit3.enabled());
}

TEST_F(FeedbackTest, TimeoutFieldFallsBackToTheDefault)
{
    const struct {
        const char16_t* text;
        int expected;
    } cases[] = {{u"500", 500}, {u"abc", 5}, {u"", 5}, {u"-20", -20}, {u"12x", 5}, {u"99999999999", 5}};
    for (const auto& c : cases) {
        form.EditTimeout.setText(c.text);
        EXPECT_EQ(form.ReadTimeoutField(5), c.expected) << utf8(c.text);
    }
}

TEST_F(FeedbackTest, DiagnosticLabelStaysHidden)
{
    // The text is stored in Label1, but the label stays invisible.
    form.ShowDiagnostic("GException captured in UpgradeFirmware()");
    EXPECT_EQ(utf8(form.Label1.text()), "GException captured in UpgradeFirmware()");
    EXPECT_FALSE(form.Label1.visible());
}

TEST_F(FeedbackTest, ModalBoxesCarryTheirTitles)
{
    form.setText(u"VK - Tamvik");
    // An error box takes the window caption as its title.
    form.ShowErrorBox(u"broken");
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(utf8(dialogs.errors[0].title), "VK - Tamvik");
    EXPECT_EQ(utf8(dialogs.errors[0].text), "broken");
    // One answer is scripted, so the first question gets yes and the second gets no.
    dialogs.answers = {true};
    EXPECT_TRUE(form.AskQuestion(u"Go on?", u"Title"));
    EXPECT_FALSE(form.AskQuestion(u"Again?", u"Title"));
}

TEST_F(FeedbackTest, CloseBoxWhileIdleEndsAtOnceAndSetsCancel)
{
    // When not Busy, the close box ends at once through the exit callback, asks nothing and sets
    // the cancel flag.
    form.RequestClose();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(form.CancelRequested());
    EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(FeedbackTest, CloseBoxWhileBusyAsksFirst)
{
    form.setText(u"VK - Tamvik");
    form.EnableControls(false);
    // The answers are used in order: no to the first close, yes to the second.
    dialogs.answers = {false, true};
    form.RequestClose();
    // A "no" leaves both the exit count and the cancel flag untouched.
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(form.CancelRequested());
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(utf8(dialogs.questions[0].text), "Are you sure ?");
    // The question's title is "Close - " followed by the window caption.
    EXPECT_EQ(utf8(dialogs.questions[0].title), "Close - VK - Tamvik");

    form.RequestClose();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(form.CancelRequested());
}

TEST_F(FeedbackTest, CloseButtonDisablesItselfAndAsksTheApplicationToEnd)
{
    // The Close button uses the quit callback, not the exit one. It disables itself and sets
    // QuitRequested.
    form.TntButton3.userClick();
    EXPECT_FALSE(form.TntButton3.enabled());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(form.QuitRequested());
    EXPECT_EQ(exits, 0);
}

} // namespace
