// The message of the exception of type E that a call raises, for tests that check exact texts.
#pragma once

#include <exception>
#include <string>

namespace tamvik::test {

// what() of the E raised by f; "(no exception)" when f returns, "(other exception) ..." for any
// other exception.
template <typename E, typename F> std::string raised(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(other exception) ") + e.what();
    }
    return "(no exception)";
}

} // namespace tamvik::test
