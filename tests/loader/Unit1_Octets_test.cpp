// The octet fields: reading the typed address, the range check and the input rules with auto-advance.
#include "Unit1Frame.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

using tamvik::test::utf8;

namespace {

struct OctetsTest : ::testing::Test {
    // Auto-advance of the focus only happens while the window is active, so every test starts
    // active.
    OctetsTest() { form.setActive(true); }
    TTntForm1Frame form;
    std::string status() const { return utf8(form.StateLabel.text()); }
    // Uses setText, which runs the fields' change rules, such as emptying the status line.
    void fill(const char16_t* a, const char16_t* b, const char16_t* c, const char16_t* d)
    {
        form.Edit1.setText(a);
        form.Edit2.setText(b);
        form.Edit3.setText(c);
        form.Edit4.setText(d);
    }
};

// Values 0 and 255 come back unchanged. Anything outside that range throws EConvertError, with a
// message that quotes the number.
TEST_F(OctetsTest, CheckOctetAcceptsOnlyZeroTo255)
{
    EXPECT_EQ(TTntForm1Frame::CheckOctet(0), 0);
    EXPECT_EQ(TTntForm1Frame::CheckOctet(255), 255);
    const struct {
        int number;
        const char* message;
    } bad[] = {{256, "value: \"256\" is not valid IP number"}, {-1, "value: \"-1\" is not valid IP number"}};
    for (const auto& c : bad) {
        try {
            TTntForm1Frame::CheckOctet(c.number);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << c.number;
        } catch (const controls::EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST_F(OctetsTest, GetIpOctetsReadsTheFieldsAsNumbers)
{
    // "010" is read as ten, not as an octal number, and IpText joins the octets with dots.
    fill(u"10", u"0", u"010", u"5");
    const auto octets = form.GetIpOctets();
    EXPECT_EQ(TTntForm1Frame::IpText(octets), "10.0.10.5");
    EXPECT_EQ(TTntForm1Frame::IpText({10, 0, 0, 255}), "10.0.0.255");
}

TEST_F(OctetsTest, GetIpOctetsStopsAtAnEmptyField)
{
    fill(u"10", u"1", u"", u"1");
    // Edit4 written directly past its rules would fail the range check if it were read.
    form.Edit4.userEdit(u"999", 3);
    try {
        form.GetIpOctets();
        FAIL();
    } catch (const controls::EConvertError& e) {
        // The message is the empty-text conversion error, not the range error for 999, so the read
        // stops at Edit3.
        EXPECT_EQ(e.Message(), "'' is not a valid integer value");
    }
}

// The first field's largest value is 223 and the others' is 255. A bigger entry is replaced by the
// largest value and reported in red, and the focus stays in the field.
TEST_F(OctetsTest, TypingAboveTheLargestValueGivesTheLargest)
{
    form.Edit1.setFocus();
    form.Edit1.userType(u"300");
    EXPECT_EQ(utf8(form.Edit1.text()), "223");
    EXPECT_EQ(status(), "Error: 300 is not a valid entry. Please specify a value between 1 and 223");
    EXPECT_EQ(form.StateLabel.colour(), controls::kRed);
    EXPECT_TRUE(form.Edit1.focused());

    form.Edit2.setFocus();
    form.Edit2.userType(u"256");
    EXPECT_EQ(utf8(form.Edit2.text()), "255");
    EXPECT_EQ(status(), "Error: 256 is not a valid entry. Please specify a value between 1 and 255");
}

// "000" is replaced by 1 with the range message, while "0" and "00" are accepted below.
TEST_F(OctetsTest, ThreeZerosBecomeOne)
{
    form.Edit2.setFocus();
    form.Edit2.userType(u"000");
    EXPECT_EQ(utf8(form.Edit2.text()), "1");
    EXPECT_EQ(status(), "Error: 000 is not a valid entry. Please specify a value between 1 and 255");
    EXPECT_TRUE(form.Edit2.focused());
}

TEST_F(OctetsTest, ShortZerosAndLeadingZerosAreAccepted)
{
    for (const char16_t* text : {u"0", u"00", u"010"}) {
        form.Edit3.setText(u"");
        form.Edit3.userType(text);
        EXPECT_EQ(form.Edit3.text(), text);
        // Accepted text leaves the status line empty.
        EXPECT_EQ(status(), "");
    }
}

TEST_F(OctetsTest, LettersAreRemoved)
{
    form.Edit1.setFocus();
    // Only the letter is dropped, and the caret stays after the remaining "1".
    form.Edit1.userType(u"1x");
    EXPECT_EQ(utf8(form.Edit1.text()), "1");
    EXPECT_EQ(status(), "Error: only digits available");
    EXPECT_EQ(form.Edit1.caret(), 1u);

    form.Edit2.setText(u"");
    form.Edit2.userPaste(u"a2b");
    EXPECT_EQ(utf8(form.Edit2.text()), "2");
    EXPECT_EQ(status(), "Error: only digits available");
    // The caret stands where the last removed letter stood.
    EXPECT_EQ(form.Edit2.caret(), 1u);
}

// Three digits move the focus to the next field. Edit4 has no next field, so it keeps the focus,
// and nothing moves while the window is inactive.
TEST_F(OctetsTest, ThreeDigitsMoveTheFocusOnOnlyWhileTheWindowIsActive)
{
    form.Edit1.setFocus();
    form.Edit1.userType(u"192");
    EXPECT_TRUE(form.Edit2.focused());
    form.Edit2.userType(u"168");
    EXPECT_TRUE(form.Edit3.focused());
    form.Edit3.userType(u"100");
    EXPECT_TRUE(form.Edit4.focused());
    form.Edit4.userType(u"200");
    EXPECT_TRUE(form.Edit4.focused());

    form.setActive(false);
    form.Edit1.setFocus();
    form.Edit1.setText(u"");
    form.Edit1.userType(u"192");
    EXPECT_TRUE(form.Edit1.focused());
}

TEST_F(OctetsTest, AdvanceIntoADisabledFieldIsIgnored)
{
    // Every field is disabled, so the advance from Edit1 has nowhere to go: no control gets the
    // focus and the text stays.
    form.EnableControls(false);
    form.Edit1.setText(u"192");
    EXPECT_EQ(utf8(form.Edit1.text()), "192");
    EXPECT_EQ(form.focusedControl(), nullptr);
}

TEST_F(OctetsTest, EveryChangeEmptiesTheStatusLine)
{
    // The status is shown in blue before the field change.
    form.ShowStatus("Firmware upgrade successful", 0);
    form.Edit3.setText(u"7");
    EXPECT_EQ(status(), "");
    // Emptying the status line also turns it red.
    EXPECT_EQ(form.StateLabel.colour(), controls::kRed);
}

TEST_F(OctetsTest, AnAddressWrittenIntoTheFieldsRunsTheirRules)
{
    // 230 passes the range check of a stored address but not the first field's rules; the message
    // it leaves is emptied by the writes that follow.
    form.WriteIpOctets({230, 1, 1, 1});
    // The first field's rule turns 230 into 223.
    EXPECT_EQ(utf8(form.Edit1.text()), "223");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(TTntForm1Frame::IpText(form.GetIpOctets()), "223.1.1.1");
}

} // namespace
