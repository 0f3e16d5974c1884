// The four octet fields: reading and writing the typed address and the fields' input rules.
#include "Unit1Frame.h"

#include "controls/ScopedCount.h"
#include "controls/Text.h"

// Each field must hold 0 to 255, or CheckOctet throws EConvertError and no octets are returned;
// the mask then changes nothing.
TTntForm1Frame::IpOctets TTntForm1Frame::GetIpOctets()
{
    IpOctets octets{};
    const controls::Edit* fields[] = {&Edit1, &Edit2, &Edit3, &Edit4};
    for (std::size_t i = 0; i < octets.size(); ++i)
        octets[i] = static_cast<std::uint8_t>(CheckOctet(controls::StrToInt(fields[i]->text())) & 0xFF);
    return octets;
}

std::string TTntForm1Frame::IpText(const IpOctets& octets)
{
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) +
           "." + std::to_string(octets[3]);
}

// 0 passes here, although the edit rules refuse "000".
std::int32_t TTntForm1Frame::CheckOctet(std::int32_t number)
{
    if (number < 0 || number > 255)
        throw controls::EConvertError("value: \"" + std::to_string(number) + "\" is not valid IP number");
    return number;
}

void TTntForm1Frame::WriteIpOctets(const IpOctets& octets)
{
    controls::Edit* fields[] = {&Edit1, &Edit2, &Edit3, &Edit4};
    for (std::size_t i = 0; i < octets.size(); ++i)
        fields[i]->setText(controls::fromSystem(std::to_string(octets[i])));
}

void TTntForm1Frame::Edit1Change()
{
    // The first octet is limited to 223, the others to 255.
    autoAdvance(Edit1, ValidateOctetEdit(Edit1, 223), Edit2);
}

void TTntForm1Frame::Edit2Change()
{
    autoAdvance(Edit2, ValidateOctetEdit(Edit2, 255), Edit3);
}

void TTntForm1Frame::Edit3Change()
{
    autoAdvance(Edit3, ValidateOctetEdit(Edit3, 255), Edit4);
}

void TTntForm1Frame::Edit4Change()
{
    ValidateOctetEdit(Edit4, 255);
}

// setText below fires this field's Change again; the run count makes that inner run return false
// at once. Non-digits are removed, with the caret after the digits kept before the last removed
// character: "1a2" becomes "12", caret 1. Only three-digit entries are range-checked: "300" in
// Edit1 becomes "223", "000" becomes "1". Any message makes the result false.
bool TTntForm1Frame::ValidateOctetEdit(controls::Edit& field, int largest)
{
    // The input rules of one field, counted while they run: a run they trigger themselves is nested.
    const controls::ScopedCount run(octetRuns_[&field]);
    if (run.nested())
        return false;

    // Each run first clears the previous message.
    ShowErrorW(std::u16string());

    std::u16string message;
    const std::u16string typed = field.text();
    std::u16string digits;
    std::size_t caret = 0;
    bool removed = false;
    for (char16_t c : typed) {
        if (c >= u'0' && c <= u'9') {
            digits.push_back(c);
        } else {
            removed = true;
            caret = digits.size();
        }
    }
    if (removed) {
        message = u"only digits available";
        field.setText(digits);
        field.setCaret(caret);
    }

    if (digits.size() == 3) {
        const int value = (digits[0] - u'0') * 100 + (digits[1] - u'0') * 10 + (digits[2] - u'0');
        if (value == 0 || value > largest) {
            message = digits + u" is not a valid entry. Please specify a value between 1 and " +
                      controls::fromSystem(std::to_string(largest));
            field.setText(value == 0 ? u"1" : controls::fromSystem(std::to_string(largest)));
        }
    }

    if (!message.empty()) {
        ShowErrorW(message);
        return false;
    }
    return true;
}

void TTntForm1Frame::autoAdvance(controls::Edit& field, bool accepted, controls::Edit& next)
{
    // The focus moves only after an accepted entry of exactly three characters, outside any run of
    // this field's rules, and only while the form is active.
    if (!accepted || field.text().size() != 3 || octetRuns_[&field] != 0 || formActive != 1)
        return;
    try {
        next.setFocus();
    } catch (const controls::FocusError&) {
        // A disabled field (a command is running) cannot take the focus; the address stays as written.
    }
}
