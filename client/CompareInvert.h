// Descending order for tables keyed by firmware version or register value.
#pragma once

// Orders keys greatest first, so that std::map::lower_bound(v) finds the entry with the greatest
// key not above v.
template <class T> struct CompareInvert {
    constexpr bool operator()(const T& a, const T& b) const { return a > b; }
};
