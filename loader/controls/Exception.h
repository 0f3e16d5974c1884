// The form library's own exception classes: the input, file-choice and settings errors of the
// loader. They are not std::exception: handlers tell them apart from the library's failures and
// read their text through Message().
#pragma once

#include <string>
#include <utility>

namespace controls {

class Exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    virtual ~Exception() = default;
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

// A text that does not convert to the number asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The platform's conversion of a text to a signed 32-bit integer: optional blanks, an optional sign
// and decimal digits. Anything else (an empty text too) raises EConvertError.
int StrToInt(const std::u16string& text);

// As StrToInt, but the default when the text is no integer.
int StrToIntDef(const std::u16string& text, int fallback);

} // namespace controls
