// The platform's text-to-integer conversion.
#include "controls/Exception.h"

#include "controls/Text.h"

#include <cstdint>

namespace controls {
namespace {

bool parseInt(const std::u16string& text, int& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return false;
    std::int64_t number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        number = number * 10 + (text[i] - u'0');
        if (number > 2147483648LL)
            return false;
    }
    if (negative)
        number = -number;
    if (number > 2147483647LL)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

int StrToInt(const std::u16string& text)
{
    int value = 0;
    if (!parseInt(text, value))
        throw EConvertError("'" + toUtf8(text) + "' is not a valid integer value");
    return value;
}

int StrToIntDef(const std::u16string& text, int fallback)
{
    int value = 0;
    return parseInt(text, value) ? value : fallback;
}

} // namespace controls
