// A counter raised for as long as one scope runs: how many runs of a piece of code are under way.
#pragma once

namespace controls {

// Guards code that may be re-entered through the handlers it triggers (a field's change handler
// that edits the field, a widget update that reports itself back).
class ScopedCount {
public:
    explicit ScopedCount(int& count) : count_(count) { ++count_; }
    ~ScopedCount() { --count_; }
    ScopedCount(const ScopedCount&) = delete;
    ScopedCount& operator=(const ScopedCount&) = delete;

    // True when this run started while another was still under way.
    bool nested() const { return count_ > 1; }

private:
    int& count_;
};

} // namespace controls
