// The main window's controls and its operator feedback: status line, progress, camera label,
// warning window, modal boxes, message pump, enabling of controls, the cancel flag, the octet and
// time-out fields with their input rules, activation and the close request.
//
// TTntForm1 (Unit1.h) derives from this frame and adds the long-lived objects and the commands; the
// commands reach the operator only through the operations declared here.
#pragma once

#include "Unit2.h"
#include "controls/Control.h"
#include "controls/Dialogs.h"
#include "controls/Exception.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// What the main window needs of its application. Every member may be left empty: boxes are then
// answered by controls::NullDialogs, the pump does nothing, quit only records the request and
// exitNow ends the process at once.
struct Form1Services {
    controls::Dialogs* dialogs = nullptr;  // not owned
    controls::MessagePump* pump = nullptr; // not owned
    std::function<void()> quit;            // the event loop ends after the current event
    std::function<void()> exitNow;         // the process ends at once, nothing else runs
};

class TTntForm1Frame : public controls::Form {
public:
    using Services = Form1Services;

    explicit TTntForm1Frame(Services services = Services());
    ~TTntForm1Frame() override;

    using IpOctets = std::array<std::uint8_t, 4>;

    // Operator feedback. Each repaints what it changed before it returns.
    void ShowStatus(const std::string& text, std::uint8_t kind);
    void ShowErrorW(const std::u16string& text);
    void ShowError(const std::string& text);
    void ShowInfo(const std::string& text);
    void SetProgress(std::int32_t value);
    void SetCameraLabel(const std::u16string& text);
    void ShowWarning(const std::string& text);
    void ShowErrorBox(const std::u16string& text);
    bool AskQuestion(const std::u16string& text, const std::u16string& title);
    void PumpMessages();
    void EnableControls(bool on);
    bool CancelRequested() const { return cancel != 0; }
    void ShowDiagnostic(const std::string& text);
    // A command runs exactly while the Close button is disabled.
    bool Busy() const { return !TntButton3.enabled(); }

    // The frame of every command: controls off, the body inside one guard that shows what ends it
    // (std::exception by its what(), the form library's exceptions by their message), controls on.
    void RunCommandFrame(const std::function<void()>& body);
    // Runs an event handler as the event loop does: an exception that leaves it goes to the
    // application's exception display.
    void HandleEvent(const std::function<void()>& handler);

    // The octet and time-out fields.
    IpOctets GetIpOctets();
    static std::string IpText(const IpOctets& octets);
    static std::int32_t CheckOctet(std::int32_t number);
    // Writes the four bytes, first octet first, into Edit1 to Edit4 (each write runs the field's
    // change handler).
    void WriteIpOctets(const IpOctets& octets);
    std::int32_t ReadTimeoutField(std::int32_t fallback);

    // Octet input rules.
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Edit4Change();
    bool ValidateOctetEdit(controls::Edit& field, int largest);

    // Activation and closing.
    void TntFormActivate() { formActive = 1; }
    void TntFormDeactivate() { formActive = 0; }
    // The Close button: disables itself and asks the application to end.
    void TntButton3Click();
    // The close box: may the window close? Sets the cancel flag; asks "Are you sure ?" when busy.
    bool TntFormCloseQuery();
    // Ends the process at once.
    void TntFormClose();
    // The close box as the window reports it: the query, then the immediate end when allowed.
    void RequestClose();
    bool QuitRequested() const { return quitRequested_; }
    // True once the close box ended the program at once (where ending the process returns, as
    // headless, nothing of the clean end may run afterwards).
    bool EndedAtOnce() const { return endedAtOnce_; }

    // Controls, in the layout of the window. The names are the window's own.
    controls::Panel MainPanel;
    controls::Label StateLabel;
    controls::Panel TntPanel1;
    controls::GroupBox TntGroupBox1;
    controls::Edit Edit1;
    controls::Edit Edit2;
    controls::Edit Edit3;
    controls::Edit Edit4;
    controls::Label TntLabel2;
    controls::Edit EditTimeout;
    controls::Panel ProgressPanel;
    controls::Label ProgressLabel;
    controls::Label TntLabel1;
    controls::ProgressBar ProgressBar;
    controls::Label ProgressValueLabel;
    controls::Label ProgressLabelps;
    controls::ListView TntListView1;
    controls::Panel Panel1;
    controls::Button TntButton4;
    controls::Button Button1;
    controls::Button Button4;
    controls::Button TntButton3;
    // Outside the visible area, but they can take the keyboard focus.
    controls::Button Button5;
    controls::GroupBox ValuesGroup;
    controls::Edit Memo;
    controls::Button TntButton2;
    controls::Button Clear;
    // Never visible.
    controls::Label Label1;
    controls::OpenDialog OpenDialog1;
    // The warning window.
    TTntForm2 TntForm2;

    std::uint8_t formActive = 0;
    std::uint8_t cancel = 0;
    std::uint8_t ipFromList = 0;

protected:
    controls::Dialogs& dialogs() { return *dialogs_; }

private:
    void autoAdvance(controls::Edit& field, bool accepted, controls::Edit& next);

    Services services_;
    std::unique_ptr<controls::NullDialogs> ownDialogs_;
    controls::Dialogs* dialogs_;
    std::map<const controls::Edit*, int> octetRuns_;
    bool quitRequested_ = false;
    bool endedAtOnce_ = false;
};
