// Dialogs that tests answer in advance and read back afterwards.
#pragma once

#include "controls/Dialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tamvik::test {

class ScriptedDialogs : public controls::Dialogs {
public:
    struct Box {
        std::u16string title;
        std::u16string text;
    };

    void errorBox(const std::u16string& title, const std::u16string& text) override;
    bool questionBox(const std::u16string& title, const std::u16string& text) override;
    bool openFile(controls::OpenDialog& dialog) override;
    void showModal(controls::Form& window) override;
    void showException(const std::u16string& message) override;

    // Answers of the next question boxes, in order; No when none is left.
    std::deque<bool> answers;
    // Choices of the next open-file dialogs, in order: a path, or nothing for Cancel (also when none
    // is left).
    std::deque<std::optional<std::u16string>> files;

    std::vector<Box> errors;
    std::vector<Box> questions;
    std::vector<controls::OpenDialog> dialogsRun;
    std::vector<std::string> modalWindows;
    std::vector<std::u16string> exceptions;
};

// UTF-8 of a control's text, for readable expectations.
std::string utf8(const std::u16string& text);

} // namespace tamvik::test
