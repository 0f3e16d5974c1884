// Modal boxes, the open-file dialog and the message pump, behind interfaces that a window binding
// implements and that tests answer.
#pragma once

#include "controls/Control.h"

#include <string>

namespace controls {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Modal error box with one OK button; returns when the operator closes it.
    virtual void errorBox(const std::u16string& title, const std::u16string& text) = 0;
    // Modal question box with Yes and No; true for Yes.
    virtual bool questionBox(const std::u16string& title, const std::u16string& text) = 0;
    // Runs the open-file dialog; on a choice stores the full path in dialog.fileName and returns true,
    // returns false when the operator cancels.
    virtual bool openFile(OpenDialog& dialog) = 0;
    // Shows a window modally; returns when the operator closes it.
    virtual void showModal(Form& window) = 0;
    // The application's display of an exception that no handler took.
    virtual void showException(const std::u16string& message) = 0;
};

// Lets the window handle every pending input and paint event, then returns.
class MessagePump {
public:
    virtual ~MessagePump() = default;
    virtual void pump() = 0;
};

// Answers of a program without a window: every box is closed at once with No, every dialog
// cancelled, nothing shown.
class NullDialogs : public Dialogs {
public:
    void errorBox(const std::u16string&, const std::u16string&) override {}
    bool questionBox(const std::u16string&, const std::u16string&) override { return false; }
    bool openFile(OpenDialog&) override { return false; }
    void showModal(Form&) override {}
    void showException(const std::u16string&) override {}
};

// Without a window there is nothing to pump; a hook, when set, stands in for the pending events.
class HookPump : public MessagePump {
public:
    HookPump() = default;
    explicit HookPump(std::function<void()> hook) : hook_(std::move(hook)) {}
    void setHook(std::function<void()> hook) { hook_ = std::move(hook); }
    void pump() override
    {
        ++pumps_;
        if (hook_)
            hook_();
    }
    int pumps() const { return pumps_; }

private:
    std::function<void()> hook_;
    int pumps_ = 0;
};

} // namespace controls
