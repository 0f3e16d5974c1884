// Modal boxes, the open-file dialog and the message pump of the Qt window.
#pragma once

#include "controls/Dialogs.h"

#include <QPointer>
#include <QStringList>

#include <map>

class QDialog;
class QWidget;

namespace tamvik::qt {

// The filter text of the open-file dialog ("Firmware files (*.txt)(*.mb)|*.txt; *.mb|All files
// (*.*)|*.*": description and patterns in turn, patterns separated by ';') as Qt's name filters, one
// entry per pair: "Firmware files (*.txt)(*.mb) (*.txt *.mb)". The dialog hides the pattern part, so
// the operator reads the description as written. A description without patterns is left out.
QStringList nameFilters(const std::u16string& filter);

class QtDialogs : public controls::Dialogs {
public:
    // The error box belongs to this window and takes its caption as title.
    void setOwner(QWidget* owner) { owner_ = owner; }
    // The window that shows the form modally.
    void registerWindow(const controls::Form& form, QDialog& window);

    void errorBox(const std::u16string& title, const std::u16string& text) override;
    bool questionBox(const std::u16string& title, const std::u16string& text) override;
    bool openFile(controls::OpenDialog& dialog) override;
    void showModal(controls::Form& window) override;
    void showException(const std::u16string& message) override;

private:
    QPointer<QWidget> owner_;
    std::map<const controls::Form*, QPointer<QDialog>> windows_;
};

// Handles every pending input and paint event, then returns.
class QtPump : public controls::MessagePump {
public:
    void pump() override;
};

} // namespace tamvik::qt
