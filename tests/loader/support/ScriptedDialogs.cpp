// Dialogs that tests answer in advance and read back afterwards.
#include "support/ScriptedDialogs.h"

#include "controls/Text.h"

namespace tamvik::test {

void ScriptedDialogs::errorBox(const std::u16string& title, const std::u16string& text)
{
    // The call is only recorded, because an error box needs no answer.
    errors.push_back({title, text});
}

bool ScriptedDialogs::questionBox(const std::u16string& title, const std::u16string& text)
{
    questions.push_back({title, text});
    // Every question is recorded whether or not it is answered. An empty answers queue yields No.
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

bool ScriptedDialogs::openFile(controls::OpenDialog& dialog)
{
    // The dialog is copied as the caller configured it, before any scripted file name is written
    // into it.
    dialogsRun.push_back(dialog);
    if (files.empty())
        return false;
    const std::optional<std::u16string> choice = files.front();
    files.pop_front();
    // An empty optional in the queue acts as Cancel, the same as an exhausted queue, and leaves
    // dialog.fileName unchanged.
    if (!choice)
        return false;
    dialog.fileName = *choice;
    return true;
}

void ScriptedDialogs::showModal(controls::Form& window)
{
    modalWindows.push_back(window.name());
}

void ScriptedDialogs::showException(const std::u16string& message)
{
    exceptions.push_back(message);
}

std::string utf8(const std::u16string& text)
{
    return controls::toUtf8(text);
}

} // namespace tamvik::test
