// The message of the exception of type E that a call raises, for tests that check exact texts.
#pragma once

#include <exception>
#include <string>

namespace tamvik::test {

// What raised() gives when the call returns.
inline constexpr const char* kNoException = "(no exception)";

// The text an exception carries: Message() of the window layer's exceptions, what() of the others.
template <typename E> std::string textOf(const E& e)
{
    if constexpr (requires { e.Message(); })
        return e.Message();
    else
        return e.what();
}

// The text of the E raised by f; kNoException when f returns, "(other exception) ..." for any
// other standard exception. Exceptions of other families pass through.
template <typename E, typename F> std::string raised(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return textOf(e);
    } catch (const std::exception& e) {
        return std::string("(other exception) ") + e.what();
    }
    return kNoException;
}

} // namespace tamvik::test
