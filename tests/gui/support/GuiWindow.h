// The real Qt window of the loader for tests: the application object (offscreen), a main window with
// its warning and version windows, a private settings folder, and helpers that answer modal boxes
// and dialogs the way an operator would.
#pragma once

#include "QtDialogs.h"
#include "TamvikWindows.h"
#include "Unit1.h"
#include "support/Files.h"
#include "support/ScopedEnv.h"

#include <QApplication>
#include <QColor>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tamvik::test {

// The one application object of the test program, made on first use.
QApplication& guiApplication();

// Outside a private network namespace, the loader sees no adapters from here on.
void keepOffHostNetwork();

// Handles events until the condition holds or the time is up; returns the condition's last value.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Operator input as the window system delivers it: characters typed one by one, a key, a left click
// (at the widget's middle unless a point is given).
void typeKeys(QWidget& widget, const QString& text);
void pressKey(QWidget& widget, Qt::Key key);
void clickAt(QWidget& widget, QPoint at);
void clickAt(QWidget& widget);
// Handles events for a while.
void pause(std::chrono::milliseconds time);

// Operator input through Qt's test library, as the window system delivers it: spontaneous events, so
// that a click gives the focus as the widget's focus policy says and a key goes through the shortcut
// handling first. Keys go where the window system sends them (keyTarget).
void operatorClick(QWidget& widget, QPoint at);
void operatorClick(QWidget& widget);
// The open menu (the innermost one), else the widget that has the focus, else the active
// window.
QWidget& keyTarget();
void operatorKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Characters one by one, each to the key target of its moment (three digits move the focus on).
void operatorType(const QString& text);

// Polls from the event loop (so also from inside a command's own event processing or a box's modal
// loop) for a modal widget; runs `answer` on each one found until it returns true or the time is up.
// The returned timer may be stopped early with stopAnswering (needed when `answer` refers to objects
// that end before the time is up).
QPointer<QTimer> whenModal(const std::function<bool(QWidget& modal)>& answer,
                           std::chrono::milliseconds timeout = std::chrono::seconds(90));
void stopAnswering(const QPointer<QTimer>& answering);

// What a message box showed.
struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    bool busy = false; // a command was running when the box appeared
};

// Answers the next message box with the button and records what it showed.
std::shared_ptr<SeenBox> answerNextBox(QMessageBox::StandardButton button, const TTntForm1* form = nullptr);

// What the open-file dialog offered.
struct SeenFileDialog {
    bool seen = false;
    QStringList filters;
    QString selectedFilter;
    QString directory;
};

// Answers the next open-file dialog with the file (an empty path cancels it).
std::shared_ptr<SeenFileDialog> answerNextFileDialog(const QString& path);

// The caption or content that a field, button, group box or label shows; none for other widgets.
std::optional<QString> shownText(const QWidget& widget);

// The address of a camera listed without a network: the IP given, the MAC 02-4B-56-00-01-<macLast>.
KestroAddr listedAddress(std::array<std::uint8_t, 4> ip, std::uint8_t macLast);

class GuiWindow {
public:
    struct Options {
        std::string settings;           // when not empty, the settings file starts with this text
        std::filesystem::path dataHome; // the data folder to use (default: a new one, removed again)
        bool exitForReal = false;       // the close box ends this process, as in the program
    };
    GuiWindow() : GuiWindow(Options()) {}
    explicit GuiWindow(const Options& options);
    ~GuiWindow();
    GuiWindow(const GuiWindow&) = delete;
    GuiWindow& operator=(const GuiWindow&) = delete;

    TTntForm1& form() { return *form_; }
    qt::TamvikWindows& windows() { return *windows_; }
    QWidget& mainWindow() { return windows_->mainWindow(); }

    template <class W> W& widget(const controls::Control& control)
    {
        return *qobject_cast<W*>(windows_->mainBinding().widget(control));
    }
    QLineEdit& edit(const controls::Control& control);
    QLabel& label(const controls::Control& control);
    QPushButton& button(const controls::Control& control);
    QTreeWidget& list();

    // The status line as the operator sees it.
    QString statusText();
    QColor statusColour();
    // Every row of the camera list as shown: the cells joined by " | ", with "[x] " or "[ ] " first.
    std::vector<std::string> shownRows();

    // Destroys the windows and then the form, as the program's clean end does.
    void closeCleanly();

    std::filesystem::path settingsFile() const { return dataHome_ / "Video Application" / "Tamvik.ini"; }

    int quits = 0;
    int exits = 0;

private:
    std::optional<TempFolder> ownDataHome_; // when no folder was given
    std::filesystem::path dataHome_;
    std::optional<ScopedEnv> dataHomeSetting_;
    qt::QtDialogs dialogs_;
    qt::QtPump pump_;
    std::unique_ptr<TTntForm1> form_;
    std::unique_ptr<qt::TamvikWindows> windows_;
};

} // namespace tamvik::test
