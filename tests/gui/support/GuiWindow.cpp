// The real Qt window of the loader for tests.
#include "support/GuiWindow.h"

#include "KestroclientInit.h"
#include "controls/Text.h"
#include "loader/support/FakeIpHelper.h"
#include "support/netns.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace tamvik::test {
namespace {

// Outside a private network namespace the window sees no adapters: no phantom address is ever
// added to the machine's own network.
struct HostNetworkGuard {
    // The empty helper is installed only outside a private network namespace; inside one, the
    // loader keeps the namespace's own adapters. The helper is handed over by address, and it
    // stays valid because the guard that owns it is a function-local static that lasts until the
    // process exits.
    HostNetworkGuard()
    {
        if (!inPrivateNetns())
            platform::installIpHelper(&empty);
    }
    FakeIpHelper empty;
};

} // namespace

void keepOffHostNetwork()
{
    // As a function-local static, the guard is built on the first call only, so the namespace
    // check and the install run once however many windows a test makes. Later calls do nothing.
    static HostNetworkGuard guard;
}

// The last argument of setenv is 0, so a QT_QPA_PLATFORM already set in the environment is kept,
// and offscreen is only the default.
QApplication& guiApplication()
{
    // Window tests run without a display unless one is chosen.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // argc and argv are static because QApplication holds on to them for its whole life, and
    // locals would be gone after the first call.
    static int argc = 1;
    static char name[] = "tamvik";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroyed among the other statics at exit, it would outlive
    // parts of Qt it still needs.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// The condition is checked before any events are handled, so a condition that already holds
// returns true at once.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The condition is asked once more after the deadline, so a change made by the last round
        // of events still counts. With a timeout of 0, a false condition is asked twice and no
        // event is handled.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        // Each round handles events for at most 10 ms and then sleeps 2 ms, which also gives other
        // threads and sockets time between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(2000);
    }
    return true;
}

QPointer<QTimer> whenModal(const std::function<bool(QWidget& modal)>& answer,
                           std::chrono::milliseconds timeout)
{
    // The timer's parent is the application object, so it outlives the caller's scope and is still
    // owned if the caller drops the returned pointer.
    auto* timer = new QTimer(&guiApplication());
    const auto end = std::chrono::steady_clock::now() + timeout;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, end] {
        QWidget* modal = QApplication::activeModalWidget();
        // `answer` is called only for a visible modal widget. A false answer keeps the timer
        // running, so the same widget is offered again 20 ms later. The deadline is checked after
        // the answer, so a modal that appears on a late tick still gets one try.
        if ((modal && modal->isVisible() && answer(*modal)) || std::chrono::steady_clock::now() >= end) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
    // The QPointer becomes null once the deferred deletion has run, which lets stopAnswering tell
    // a finished poll from a running one.
    return timer;
}

void stopAnswering(const QPointer<QTimer>& answering)
{
    // A null pointer means the timer already stopped and deleted itself, and then nothing is done.
    if (answering) {
        answering->stop();
        answering->deleteLater();
    }
}

std::shared_ptr<SeenBox> answerNextBox(QMessageBox::StandardButton button, const TTntForm1* form)
{
    // The record is shared with the polling lambda, so it stays valid after this function returns
    // and fills in whenever the box shows.
    auto seen = std::make_shared<SeenBox>();
    whenModal([seen, button, form](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        // Modal widgets other than message boxes are passed over, and the poll goes on to find a
        // later box.
        if (!box)
            return false;
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        // `busy` is read before any button is pressed, so it tells whether a command was running
        // while the box was up. A null form gives false.
        seen->busy = form && form->Busy();
        // A box without that button is not pressed but still counts as answered, so it stays open
        // and polling ends.
        if (QAbstractButton* press = box->button(button))
            press->click();
        return true;
    });
    return seen;
}

std::shared_ptr<SeenFileDialog> answerNextFileDialog(const QString& path)
{
    auto seen = std::make_shared<SeenFileDialog>();
    whenModal([seen, path](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (!dialog)
            return false;
        seen->seen = true;
        seen->filters = dialog->nameFilters();
        seen->selectedFilter = dialog->selectedNameFilter();
        seen->directory = dialog->directory().absolutePath();
        // An empty path rejects the dialog, and the filters, the selected filter and the folder
        // are still recorded first.
        if (path.isEmpty()) {
            dialog->reject();
            return true;
        }
        dialog->selectFile(path);
        // selectFile leaves the name field alone once it has the focus, which the dialog gets at
        // some moment after it is shown: the name is typed into the field as well.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        static_cast<QDialog*>(dialog)->accept();
        // A dialog that did not take the answer is answered again at the next poll.
        return !dialog->isVisible();
    });
    return seen;
}

// Events go through sendEvent, so they are handled at once and synchronously. The key code is 0,
// so the widget sees only the event's text, one press and one release per character.
void typeKeys(QWidget& widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &release);
    }
}

void pressKey(QWidget& widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

// The press carries LeftButton in its button state and the release carries NoButton, because no
// button is held once it is let go.
void clickAt(QWidget& widget, QPoint at)
{
    const QPointF local(at);
    const QPointF global(widget.mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

void clickAt(QWidget& widget)
{
    clickAt(widget, widget.rect().center());
}

// The condition is never true, so waitFor handles events for the whole time and its false result
// is dropped.
void pause(std::chrono::milliseconds time)
{
    waitFor([] { return false; }, time);
}

void operatorClick(QWidget& widget, QPoint at)
{
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

void operatorClick(QWidget& widget)
{
    operatorClick(widget, widget.rect().center());
}

// The lookup order is the active popup, then the focus widget, then the active window. When none
// exists it throws instead of sending keys nowhere.
QWidget& keyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return *popup;
    if (QWidget* focus = QApplication::focusWidget())
        return *focus;
    QWidget* window = QApplication::activeWindow();
    if (!window)
        throw std::runtime_error("no window takes the keys");
    return *window;
}

void operatorKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(&keyTarget(), key, modifiers);
}

// keyTarget is looked up again for every character, so a focus move caused by one character sends
// the following ones to the new widget.
void operatorType(const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(&keyTarget(), c.toLatin1());
}

// Only these four classes give a text. Any other widget, including other QAbstractButton kinds
// such as check boxes, gives nullopt.
std::optional<QString> shownText(const QWidget& widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget))
        return line->text();
    if (const auto* button = qobject_cast<const QPushButton*>(&widget))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
        return group->title();
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    return std::nullopt;
}

// The four IP bytes and the six MAC bytes are copied into the address in order, and only the last
// MAC byte varies.
KestroAddr listedAddress(std::array<std::uint8_t, 4> ip, std::uint8_t macLast)
{
    KestroAddr address;
    const std::uint8_t mac[] = {0x02, 0x4b, 0x56, 0x00, 0x01, macLast};
    std::copy(ip.begin(), ip.end(), address.ip);
    std::copy(std::begin(mac), std::end(mac), address.mac);
    return address;
}

// The steps run in this order. First the network guard, so that no adapters are read earlier. Then
// the application object and the client. Then the data folder and XDG_DATA_HOME, so that settings
// written here are in place before Start. Only then the form and its windows.
GuiWindow::GuiWindow(const Options& options)
{
    keepOffHostNetwork();
    guiApplication();
    KestroclientInitialize();
    if (options.dataHome.empty())
        dataHome_ = ownDataHome_.emplace("tamvik-gui").path();
    else
        dataHome_ = options.dataHome;
    dataHomeSetting_.emplace("XDG_DATA_HOME", dataHome_.c_str());
    if (!options.settings.empty()) {
        std::filesystem::create_directories(settingsFile().parent_path());
        writeFile(settingsFile(), options.settings);
    }

    TTntForm1::Services services;
    services.dialogs = &dialogs_;
    services.pump = &pump_;
    services.quit = [this] { ++quits; };
    // When exitForReal is set, exitNow keeps its default, and the close box ends the process.
    // `quit` is always counted instead.
    if (!options.exitForReal)
        services.exitNow = [this] { ++exits; };
    form_ = std::make_unique<TTntForm1>(services);
    windows_ = std::make_unique<qt::TamvikWindows>(*form_, dialogs_);
    form_->Start();
    windows_->show();
    // The wait's result is ignored. After 30 s the constructor returns even if the main window
    // never became active.
    waitFor([this] { return mainWindow().isActiveWindow(); }, std::chrono::seconds(30));
}

// Teardown runs in reverse: windows and form, then the old XDG_DATA_HOME is restored, then the
// owned temporary folder is removed, and the client is finalized last.
GuiWindow::~GuiWindow()
{
    closeCleanly();
    dataHomeSetting_.reset();
    ownDataHome_.reset();
    KestroclientFinalize();
}

void GuiWindow::closeCleanly()
{
    // The windows go first because they were built on the form and refer to it. Calling this twice
    // is harmless, since resetting an empty pointer does nothing.
    windows_.reset();
    form_.reset();
}

// The control must be bound to a QLineEdit, because widget<W> dereferences the result of
// qobject_cast without a check.
QLineEdit& GuiWindow::edit(const controls::Control& control)
{
    return widget<QLineEdit>(control);
}

QLabel& GuiWindow::label(const controls::Control& control)
{
    return widget<QLabel>(control);
}

QPushButton& GuiWindow::button(const controls::Control& control)
{
    return widget<QPushButton>(control);
}

QTreeWidget& GuiWindow::list()
{
    return widget<QTreeWidget>(form_->TntListView1);
}

QString GuiWindow::statusText()
{
    return label(form_->StateLabel).text();
}

QColor GuiWindow::statusColour()
{
    // The colour is the label's WindowText palette role, which is the colour the text is painted
    // in.
    return label(form_->StateLabel).palette().color(QPalette::WindowText);
}

// The tick comes from the check state of column 0. Example: a checked row with cells "a" and "b"
// gives "[x] a | b".
std::vector<std::string> GuiWindow::shownRows()
{
    std::vector<std::string> rows;
    QTreeWidget& tree = list();
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree.topLevelItem(i);
        std::string row = item->checkState(0) == Qt::Checked ? "[x] " : "[ ] ";
        for (int column = 0; column < tree.columnCount(); ++column)
            row += (column ? " | " : "") + item->text(column).toStdString();
        rows.push_back(row);
    }
    return rows;
}

} // namespace tamvik::test
