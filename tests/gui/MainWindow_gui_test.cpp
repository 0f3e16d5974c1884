// The main window on screen (offscreen platform): layout, octet typing, the keys that press a button,
// status colours, warning and version windows, the open-file dialog and the two ways of closing.
#include "support/GuiWindow.h"

#include "Application.h"

#include "controls/Text.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QEnterEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

using namespace std::chrono_literals;
using namespace tamvik::test;

namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

} // namespace

TEST(MainWindow, ClientAreaIsFixedWithoutMaximiseBox)
{
    GuiWindow w;
    QWidget& main = w.mainWindow();
    QWidget* client = static_cast<QMainWindow&>(main).centralWidget();
    EXPECT_EQ(client->size(), QSize(565, 524));
    // Not resizable: the window's smallest and largest sizes are its size.
    EXPECT_EQ(main.minimumSize(), main.maximumSize());
    EXPECT_FALSE(main.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(main.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(main.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(client->palette().color(QPalette::Window), QColor(51, 61, 96));
    EXPECT_EQ(main.windowTitle(), QString::fromStdU16String(w.form().text()));
    EXPECT_TRUE(main.windowTitle().startsWith(q("VK - ")));
}

TEST(MainWindow, ControlsStandWhereTheLayoutPutsThem)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    struct Place {
        const controls::Control* control;
        QRect geometry; // relative to the parent
        const char* caption;
    };
    const Place places[] = {
        {&f.TntPanel1, {8, 24, 537, 57}, ""},
        {&f.TntGroupBox1, {0, 0, 145, 49}, "IP"},
        {&f.Edit1, {8, 16, 33, 21}, nullptr},
        {&f.Edit2, {40, 16, 33, 21}, nullptr},
        {&f.Edit3, {72, 16, 33, 21}, nullptr},
        {&f.Edit4, {104, 16, 33, 21}, nullptr},
        {&f.EditTimeout, {168, 16, 57, 21}, "500"},
        {&f.ProgressPanel, {296, 8, 241, 33}, ""},
        {&f.ProgressBar, {11, 16, 166, 16}, nullptr},
        {&f.TntListView1, {8, 80, 545, 401}, nullptr},
        {&f.Panel1, {8, 472, 553, 49}, ""},
        {&f.TntButton4, {0, 16, 113, 25}, "Find Cameras"},
        {&f.Button1, {160, 16, 113, 25}, "Upgrade Firmware"},
        {&f.Button4, {280, 16, 113, 25}, "Upgrade Hardware"},
        {&f.TntButton3, {432, 16, 113, 25}, "Close"},
    };
    for (const Place& p : places) {
        QWidget* shown = w.windows().mainBinding().widget(*p.control);
        ASSERT_NE(shown, nullptr) << p.control->name();
        EXPECT_EQ(shown->geometry(), p.geometry) << p.control->name();
        if (!p.caption)
            continue;
        EXPECT_EQ(shownText(*shown).value_or(QString()), q(p.caption)) << p.control->name();
    }
    // Labels size themselves to their text from their left top corner. What they are drawn in, and on,
    // is the skin's (Legibility_gui_test measures it).
    for (const auto& [control, at, caption] : {std::tuple{&f.TntLabel2, QPoint(168, 0), "timeout (ms)"},
                                               std::tuple{&f.ProgressLabel, QPoint(8, 0), "Progress"},
                                               std::tuple{&f.ProgressValueLabel, QPoint(192, 16), "0"}}) {
        EXPECT_EQ(w.label(*control).pos(), at) << control->name();
        EXPECT_EQ(w.label(*control).text(), q(caption));
    }
    EXPECT_EQ(w.label(f.TntLabel1).palette().color(QPalette::WindowText), kBlue);
    EXPECT_FALSE(w.label(f.Label1).isVisible());
    for (QLineEdit* octet : {&w.edit(f.Edit1), &w.edit(f.Edit2), &w.edit(f.Edit3), &w.edit(f.Edit4)})
        EXPECT_EQ(octet->maxLength(), 3);
    QProgressBar& bar = w.widget<QProgressBar>(f.ProgressBar);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 100);
}

TEST(MainWindow, CameraListColumnsAndMenu)
{
    GuiWindow w;
    QTreeWidget& list = w.list();
    const std::pair<const char*, int> columns[] = {{"Mac", 130}, {"Ip", 90},  {"Model", 70},  {"Version", 50},
                                                   {"Proc", 50}, {"Net", 50}, {"Result", 100}};
    ASSERT_EQ(list.columnCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list.headerItem()->text(i), q(columns[i].first));
        EXPECT_EQ(list.columnWidth(i), columns[i].second) << columns[i].first;
    }
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);

    // The menu: Options (Find cameras, Upgrade: Firmware, Hardware; State: Save, Load), Help (About).
    std::vector<std::string> items;
    std::function<void(const QList<QAction*>&, const std::string&)> walk = [&](const QList<QAction*>& actions,
                                                                               const std::string& path) {
        for (QAction* action : actions) {
            const std::string here = path + action->text().toStdString();
            if (action->menu())
                walk(action->menu()->actions(), here + "/");
            else
                items.push_back(here);
        }
    };
    walk(static_cast<QMainWindow&>(w.mainWindow()).menuBar()->actions(), "");
    EXPECT_EQ(items, (std::vector<std::string>{"Options/Find cameras", "Options/Upgrade/Firmware",
                                               "Options/Upgrade/Hardware", "Options/State/Save",
                                               "Options/State/Load", "Help/About"}));
}

// The menu items whose commands open the file dialog first reach them (the dialog is cancelled, so
// nothing goes out); while a command runs they start nothing.
TEST(MainWindow, MenuItemsRunTheirCommandsButNotDuringAnother)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    tamvik::qt::TamvikWindows& windows = w.windows();
    for (QAction* item : {windows.hardwareAction, windows.loadStateAction}) {
        auto dialog = tamvik::test::answerNextFileDialog(QString());
        item->trigger();
        EXPECT_TRUE(dialog->seen) << item->text().toStdString();
        EXPECT_FALSE(f.Busy());

        // The item runs at once: a dialog it opened would be up (and be cancelled) before it returns.
        f.EnableControls(false);
        bool opened = false;
        const QPointer<QTimer> watching = tamvik::test::whenModal([&opened](QWidget& modal) {
            opened = true;
            if (auto* shown = qobject_cast<QDialog*>(&modal))
                shown->reject();
            return true;
        });
        item->trigger();
        tamvik::test::stopAnswering(watching);
        EXPECT_FALSE(opened) << item->text().toStdString();
        f.EnableControls(true);
    }
}

TEST(MainWindow, TabOrderRunsFromTheButtonsThroughTheAddressToTheList)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    const controls::Control* order[] = {
        &f.Button4, &f.TntButton3,  &f.Button1,      &f.TntButton4, &f.Edit1, &f.Edit2,      &f.Edit3,
        &f.Edit4,   &f.EditTimeout, &f.TntListView1, &f.Button5,    &f.Memo,  &f.TntButton2, &f.Clear};
    QWidget* at = w.windows().mainBinding().widget(*order[0]);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget* next = at->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus || !w.windows().mainBinding().widget(*order[i]))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, w.windows().mainBinding().widget(*order[i])) << "after " << order[i - 1]->name();
        at = w.windows().mainBinding().widget(*order[i]);
    }
}

// A button that the Tab key reached is pressed by Return, by Enter (the keypad's) and by Space alike:
// each key runs its command once, and the focus is back on the button after it; Return held down runs
// it once. Return in an octet field or the time-out field presses no button.
TEST(ButtonKeys, ReturnEnterAndSpacePressTheButtonThatTabFocused)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    controls::Button* const buttons[] = {&f.TntButton4, &f.Button1, &f.Button4, &f.TntButton3};
    std::map<std::string, int> runs;
    // In place of the commands, their frame: the buttons are off while it runs.
    for (controls::Button* button : buttons)
        button->onClick = [&f, &runs, button] {
            f.HandleEvent([&] {
                f.RunCommandFrame([&] {
                    ++runs[button->name()];
                    f.PumpMessages();
                });
            });
        };
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    };
    const Key keys[] = {{Qt::Key_Return, Qt::NoModifier, "Return"},
                        {Qt::Key_Enter, Qt::KeypadModifier, "Enter"},
                        {Qt::Key_Space, Qt::NoModifier, "Space"}};
    for (controls::Button* button : buttons) {
        QPushButton& push = w.button(*button);
        for (int n = 0; n < 20 && QApplication::focusWidget() != &push; ++n)
            operatorKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &push) << button->name();
        for (const Key& key : keys) {
            const std::string what = button->name() + ", " + key.name;
            runs.clear();
            operatorKey(key.key, key.modifiers);
            EXPECT_EQ(runs, (std::map<std::string, int>{{button->name(), 1}})) << what;
            EXPECT_EQ(QApplication::focusWidget(), &push) << what;
        }
        // Return held down: the key's repeats press nothing more.
        runs.clear();
        for (const bool repeat : {false, true, true, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
            QCoreApplication::sendEvent(&keyTarget(), &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(&keyTarget(), &release);
        EXPECT_EQ(runs, (std::map<std::string, int>{{button->name(), 1}}))
            << button->name() << ", Return held";
    }
    for (const controls::Edit* field : {&f.Edit1, &f.Edit4, &f.EditTimeout}) {
        runs.clear();
        operatorClick(w.edit(*field));
        operatorKey(Qt::Key_Return);
        EXPECT_TRUE(runs.empty()) << field->name();
        EXPECT_EQ(QApplication::focusWidget(), &w.edit(*field)) << field->name();
    }
}

// F10, or Alt pressed and released alone, opens the first menu; the arrow keys and Enter then choose
// Options > State > Save, which runs the save. The keys go through Qt's shortcut handling as real keys
// do. The typed address is a listed camera's and no row is ticked, so the save works on no camera and
// ends "completed". Escape leaves the menu, and the focus is where it was. (What keeps Alt from opening
// the menu is the next test's.)
TEST(MenuKeys, F10AndAltOpenOptionsAndTheArrowKeysAndEnterChooseStateSave)
{
    for (const Qt::Key opener : {Qt::Key_F10, Qt::Key_Alt}) {
        const std::string what = opener == Qt::Key_F10 ? "F10" : "Alt";
        GuiWindow w;
        TTntForm1& f = w.form();
        f.cameras.insert(TTntForm1::Camera(listedAddress({10, 1, 0, 12}, 0x12), {}));
        f.FillCameraList();
        f.ShowCameraIp(*f.cameras.begin());
        QMenuBar& bar = *static_cast<QMainWindow&>(w.mainWindow()).menuBar();
        QAction* options = bar.actions().front();
        ASSERT_EQ(options->text(), q("Options"));

        QWidget* const focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);

        // Escape leaves the menu: nothing stays marked in the menu bar (which would hold the keys),
        // and the keys go where they went before.
        operatorKey(opener);
        ASSERT_TRUE(options->menu()->isVisible()) << what;
        operatorKey(Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << what;
        EXPECT_EQ(bar.activeAction(), nullptr) << what;
        EXPECT_EQ(QApplication::focusWidget(), focused) << what;

        operatorKey(opener);
        EXPECT_EQ(bar.activeAction(), options) << what;
        ASSERT_TRUE(options->menu()->isVisible()) << what;
        // Find cameras, Upgrade, State; into State, whose first item is Save.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
            operatorKey(key);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr) << what;
        ASSERT_EQ(static_cast<QMenu*>(QApplication::activePopupWidget())->activeAction(),
                  w.windows().saveStateAction)
            << what;
        EXPECT_EQ(w.statusText(), QString());
        operatorKey(Qt::Key_Return);
        EXPECT_EQ(w.statusText(), q("completed")) << what;
        EXPECT_EQ(w.statusColour(), kBlue) << what;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << what;
        // The menu took the keys only while it was open: the focus is where it was.
        EXPECT_EQ(QApplication::focusWidget(), focused) << what;
    }
}

namespace {

// Alt's press and release as the window system delivers them to the main window: to its window
// first, which hands them on to the focused widget. The press carries Alt among its modifiers, the
// release no longer, as from X; `held` are the modifiers held besides.
void altPress(QWindow& window, Qt::KeyboardModifiers held = Qt::NoModifier)
{
    QTest::simulateEvent(&window, true, Qt::Key_Alt, held | Qt::AltModifier, QString(), false);
}

void altRelease(QWindow& window, Qt::KeyboardModifiers held = Qt::NoModifier)
{
    QTest::simulateEvent(&window, false, Qt::Key_Alt, held, QString(), false);
}

// An event of the X server as the xcb platform hands it to the program, in the protocol's layout: a
// pointer crossing (EnterNotify 7, LeaveNotify 8: mode in byte 30), a focus change (FocusOut 10: mode
// in byte 8), or the input extension's crossing (GenericEvent 35 of type Enter 7 or Leave 8 in bytes
// 8 and 9: mode in byte 18). Modes: 0 normal, 1 grab, 2 ungrab.
struct XEvent {
    const char* what;
    int code;
    int inputType; // for the input extension's events
    int mode;
};

void deliverXEvent(const XEvent& e)
{
    std::array<unsigned char, 64> bytes{};
    bytes[0] = static_cast<unsigned char>(e.code);
    bytes[2] = 0x2a; // sequence number
    if (e.code == 35) {
        bytes[1] = 131; // the input extension's opcode: the server's choice
        const std::uint16_t type = static_cast<std::uint16_t>(e.inputType);
        std::memcpy(&bytes[8], &type, sizeof type);
        bytes[18] = static_cast<unsigned char>(e.mode);
        bytes[19] = 0; // detail: ancestor, as a window manager's grab on the frame gives
    } else if (e.code == 10) {
        bytes[1] = 3; // detail: nonlinear
        bytes[8] = static_cast<unsigned char>(e.mode);
    } else {
        bytes[30] = static_cast<unsigned char>(e.mode);
        bytes[28] = 0x08; // state: Alt (Mod1) held
    }
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArrayLiteral("xcb_generic_event_t"),
                                                            bytes.data(), &result);
}

} // namespace

// Alt opens Options only when nothing came between its press and its release in the main window: no
// other key (modifiers held before it included), no mouse button or wheel, no move of the window, no
// loss of its activation, no leave or enter of the pointer, no grab of the pointer or the keyboard by
// another program (as the window manager makes for Alt and a click or a drag), and no release in
// another window. AltGr is not Alt: it opens nothing and types its character. After each case a lone
// Alt opens the menu again, and Escape closes it.
TEST(MenuKeys, AltOpensOptionsOnlyWhenNothingComesBetweenItsPressAndRelease)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    auto& main = static_cast<QMainWindow&>(w.mainWindow());
    QMenuBar& bar = *main.menuBar();
    QAction* options = bar.actions().front();
    ASSERT_EQ(options->text(), q("Options"));
    QWindow& window = *main.windowHandle();
    QLineEdit& timeout = w.edit(f.EditTimeout);
    // A window to leave the main window for, and one beside it that is never activated.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    QWidget beside;
    beside.resize(200, 100);
    beside.setAttribute(Qt::WA_ShowWithoutActivating);
    beside.move(main.frameGeometry().topRight() + QPoint(20, 0));
    beside.show();

    auto activate = [](QWidget& top) {
        top.show();
        top.activateWindow();
        return tamvik::test::waitFor([&top] { return top.isActiveWindow(); }, 30s);
    };
    auto key = [&window](Qt::Key code, bool press, Qt::KeyboardModifiers modifiers,
                         const QString& text = {}) {
        QTest::simulateEvent(&window, press, code, modifiers, text, false);
    };
    auto wheel = [&w] {
        QWidget& viewport = *w.list().viewport();
        const QPointF at = viewport.rect().center();
        QWheelEvent turn(at, viewport.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::AltModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewport, &turn);
    };

    struct Case {
        const char* what;
        std::function<void()> run;
        bool opens;
    };
    const Case cases[] = {
        {"Alt alone",
         [&] {
             altPress(window);
             altRelease(window);
         },
         true},
        {"Alt held long, its press repeating",
         [&] {
             altPress(window);
             QTest::simulateEvent(&window, true, Qt::Key_Alt, Qt::AltModifier, QString(), true);
             altRelease(window);
         },
         true},
        {"Alt and a click, Alt's press repeating after it",
         [&] {
             altPress(window);
             QTest::mouseClick(&w.label(f.TntLabel2), Qt::LeftButton, Qt::AltModifier);
             QTest::simulateEvent(&window, true, Qt::Key_Alt, Qt::AltModifier, QString(), true);
             altRelease(window);
         },
         false},
        {"Alt, the pointer moving from one control to another",
         [&] {
             QTest::mouseMove(&w.label(f.TntLabel2));
             QCoreApplication::processEvents();
             altPress(window);
             QTest::mouseMove(w.list().viewport());
             altRelease(window);
         },
         true},
        {"Alt+X",
         [&] {
             altPress(window);
             key(Qt::Key_X, true, Qt::AltModifier, q("x"));
             key(Qt::Key_X, false, Qt::AltModifier, q("x"));
             altRelease(window);
         },
         false},
        {"Alt+F4",
         [&] {
             altPress(window);
             key(Qt::Key_F4, true, Qt::AltModifier);
             key(Qt::Key_F4, false, Qt::AltModifier);
             altRelease(window);
         },
         false},
        {"a key held from before Alt and released while Alt is held",
         [&] {
             key(Qt::Key_X, true, Qt::NoModifier, q("x"));
             altPress(window);
             key(Qt::Key_X, false, Qt::AltModifier, q("x"));
             altRelease(window);
         },
         false},
        {"Ctrl+Alt",
         [&] {
             key(Qt::Key_Control, true, Qt::ControlModifier);
             altPress(window, Qt::ControlModifier);
             altRelease(window, Qt::ControlModifier);
             key(Qt::Key_Control, false, Qt::NoModifier);
         },
         false},
        {"Shift+Alt (a layout switch), Shift first",
         [&] {
             key(Qt::Key_Shift, true, Qt::ShiftModifier);
             altPress(window, Qt::ShiftModifier);
             altRelease(window, Qt::ShiftModifier);
             key(Qt::Key_Shift, false, Qt::NoModifier);
         },
         false},
        {"Alt+Shift (a layout switch), Alt first",
         [&] {
             altPress(window);
             key(Qt::Key_Shift, true, Qt::ShiftModifier | Qt::AltModifier);
             key(Qt::Key_Shift, false, Qt::AltModifier);
             altRelease(window);
         },
         false},
        {"AltGr and a character (as a German layout gives it from X)",
         [&] {
             key(Qt::Key_AltGr, true, Qt::GroupSwitchModifier);
             key(Qt::Key(0x20ac), true, Qt::GroupSwitchModifier, q("\u20ac"));
             key(Qt::Key(0x20ac), false, Qt::GroupSwitchModifier, q("\u20ac"));
             key(Qt::Key_AltGr, false, Qt::NoModifier);
             EXPECT_EQ(timeout.text(), q("500\u20ac"));
             EXPECT_TRUE(timeout.hasFocus());
         },
         false},
        {"Alt and a click",
         [&] {
             altPress(window);
             QTest::mouseClick(&w.label(f.TntLabel2), Qt::LeftButton, Qt::AltModifier);
             altRelease(window);
         },
         false},
        {"Alt and a mouse button, Alt released before the button",
         [&] {
             altPress(window);
             QTest::mousePress(&w.label(f.TntLabel2), Qt::LeftButton, Qt::AltModifier);
             altRelease(window);
             QTest::mouseRelease(&w.label(f.TntLabel2), Qt::LeftButton);
         },
         false},
        {"a mouse button held from before Alt and released while Alt is held",
         [&] {
             QTest::mousePress(&w.label(f.TntLabel2), Qt::LeftButton);
             altPress(window);
             QTest::mouseRelease(&w.label(f.TntLabel2), Qt::LeftButton, Qt::AltModifier);
             altRelease(window);
         },
         false},
        {"Alt and the wheel",
         [&] {
             altPress(window);
             wheel();
             altRelease(window);
         },
         false},
        {"Alt and a move of the window",
         [&] {
             altPress(window);
             const QPoint to = main.pos() + QPoint(40, 30);
             main.move(to);
             tamvik::test::waitFor([&] { return main.pos() == to; }, 30s);
             altRelease(window);
         },
         false},
        {"Alt, the window left and entered again (Alt+Tab away and back)",
         [&] {
             altPress(window);
             activate(elsewhere);
             activate(main);
             altRelease(window);
         },
         false},
        {"Alt, and its release in another window",
         [&] {
             altPress(window);
             QTest::simulateEvent(beside.windowHandle(), false, Qt::Key_Alt, Qt::NoModifier, QString(),
                                  false);
         },
         false},
        {"Alt pressed in another window and released in this one",
         [&] {
             QTest::simulateEvent(beside.windowHandle(), true, Qt::Key_Alt, Qt::AltModifier, QString(),
                                  false);
             altRelease(window);
         },
         false},
        {"Alt released with its press unseen (pressed in another program)", [&] { altRelease(window); },
         false},
        {"Alt, the pointer leaving the window",
         [&] {
             altPress(window);
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&main, &leave);
             altRelease(window);
         },
         false},
        {"Alt, the pointer entering the window",
         [&] {
             altPress(window);
             const QPointF at(main.width() / 2.0, main.height() / 2.0);
             QEnterEvent enter(at, at, main.mapToGlobal(at));
             QApplication::sendEvent(&main, &enter);
             altRelease(window);
         },
         false},
    };
    // What X sends when another program grabs the pointer or the keyboard: Alt and a click on a window
    // that the window manager takes gives the window a leave marked "grab" at the press and an enter
    // marked "ungrab" at the button's release, both as core events and from the input extension; Alt
    // released meanwhile sees only the leave. Qt hands neither to a widget. While the window manager
    // moves a window it holds the keyboard too: the window's focus out is marked "grab".
    const XEvent grabs[] = {
        {"the window manager's grab of the pointer (its leave)", 8, 0, 1},
        {"another program's grab of the pointer ending (its enter)", 7, 0, 2},
        {"the window manager's grab of the keyboard (its focus out)", 10, 0, 1},
        {"the window manager's grab of the pointer, from the input extension (its leave)", 35, 8, 1},
        {"another program's grab of the pointer ending, from the input extension (its enter)", 35, 7, 2},
    };

    auto check = [&](const std::string& what, bool opens) {
        EXPECT_EQ(bar.activeAction(), opens ? options : nullptr) << what;
        EXPECT_EQ(options->menu()->isVisible(), opens) << what;
        if (QApplication::activePopupWidget())
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        bar.setActiveAction(nullptr);
    };
    auto runCase = [&](const std::string& what, const std::function<void()>& run, bool opens) {
        ASSERT_TRUE(activate(main)) << what;
        timeout.setFocus();
        ASSERT_TRUE(tamvik::test::waitFor([&] { return timeout.hasFocus(); }, 30s)) << what;
        timeout.setText(q("500"));
        // What the last case left to come (the pointer's enter when a menu closed) comes before.
        QCoreApplication::processEvents();
        run();
        check(what, opens);
        // Nothing stays behind: a lone Alt opens the menu.
        ASSERT_TRUE(activate(main)) << what;
        QCoreApplication::processEvents();
        altPress(window);
        altRelease(window);
        check(what + ", then Alt alone", true);
    };
    for (const Case& c : cases)
        runCase(c.what, c.run, c.opens);
    for (const XEvent& grab : grabs)
        runCase(
            grab.what,
            [&] {
                altPress(window);
                deliverXEvent(grab);
                altRelease(window);
            },
            false);
}

TEST(OctetFields, TypingCorrectsTheFieldAndAnnouncesItInRed)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    QLineEdit& first = w.edit(f.Edit1);
    QLineEdit& second = w.edit(f.Edit2);
    struct Case {
        QLineEdit* field;
        const char* typed;
        const char* left;
        const char* status;
    };
    const Case cases[] = {
        {&first, "300", "223", "Error: 300 is not a valid entry. Please specify a value between 1 and 223"},
        {&second, "000", "1", "Error: 000 is not a valid entry. Please specify a value between 1 and 255"},
        {&second, "1x", "1", "Error: only digits available"},
        {&first, "010", "010", ""},
    };
    for (const Case& c : cases) {
        c.field->setFocus();
        ASSERT_TRUE(tamvik::test::waitFor([&] { return c.field->hasFocus(); }, 30s));
        c.field->clear();
        typeKeys(*c.field, q(c.typed));
        EXPECT_EQ(c.field->text(), q(c.left)) << c.typed;
        EXPECT_EQ(w.statusText(), q(c.status)) << c.typed;
        EXPECT_EQ(w.statusColour(), kRed) << c.typed;
        if (std::string(c.typed) != "010") {
            EXPECT_TRUE(c.field->hasFocus()) << c.typed << ": the focus stays on a corrected field";
        }
    }
}

TEST(OctetFields, ThreeAcceptedDigitsMoveTheFocusOnButNotFromTheLast)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    ASSERT_TRUE(w.mainWindow().isActiveWindow());
    QLineEdit& first = w.edit(f.Edit1);
    first.setFocus();
    ASSERT_TRUE(tamvik::test::waitFor([&] { return first.hasFocus(); }, 30s));
    first.clear();
    typeKeys(first, q("192"));
    EXPECT_TRUE(w.edit(f.Edit2).hasFocus());
    EXPECT_EQ(f.focusedControl(), &f.Edit2);

    QLineEdit& last = w.edit(f.Edit4);
    last.setFocus();
    ASSERT_TRUE(tamvik::test::waitFor([&] { return last.hasFocus(); }, 30s));
    last.clear();
    typeKeys(last, q("254"));
    EXPECT_TRUE(last.hasFocus());
    EXPECT_EQ(last.text(), q("254"));
}

TEST(StatusLine, ColoursFollowTheKindOfMessage)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    f.ShowStatus("Preparing firmware upgrade.", 0);
    EXPECT_EQ(w.statusText(), q("Preparing firmware upgrade."));
    EXPECT_EQ(w.statusColour(), kBlue);
    f.ShowStatus("[UpgradeFirmware] GException x, tracker 0x0100", 1);
    EXPECT_EQ(w.statusText(), q("[UpgradeFirmware] GException x, tracker 0x0100"));
    EXPECT_EQ(w.statusColour(), kRed);
    f.ShowError("Camera in unknown state");
    EXPECT_EQ(w.statusText(), q("Error: Camera in unknown state"));
    EXPECT_EQ(w.statusColour(), kRed);
    // An empty error leaves a red line; a message of another kind then keeps that colour.
    f.ShowErrorW(u"");
    EXPECT_EQ(w.statusText(), QString());
    f.ShowStatus("still red", 2);
    EXPECT_EQ(w.statusColour(), kRed);
    f.ShowInfo("registers saved");
    EXPECT_EQ(w.statusColour(), kBlue);
    // The label grows with its text.
    EXPECT_GE(w.label(f.StateLabel).width(),
              w.label(f.StateLabel).fontMetrics().horizontalAdvance(q("registers saved")));
}

TEST(Progress, BarNumberAndPercentSignMoveTogether)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    QProgressBar& bar = w.widget<QProgressBar>(f.ProgressBar);
    QLabel& number = w.label(f.ProgressValueLabel);
    QLabel& percent = w.label(f.ProgressLabelps);
    for (const auto& [value, shown] :
         {std::pair{42, 42}, std::pair{150, 100}, std::pair{-5, 0}, std::pair{7, 7}}) {
        f.SetProgress(value);
        EXPECT_EQ(bar.value(), shown);
        EXPECT_EQ(number.text(), QString::number(shown));
        EXPECT_EQ(percent.x(), number.x() + number.fontMetrics().horizontalAdvance(number.text()) + 4);
    }
}

TEST(WarningWindow, ShowsBoldMagentaTextBesideTheMainWindowWithoutCloseBox)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    QDialog& warning = w.windows().warningWindow();
    EXPECT_FALSE(warning.isVisible());
    EXPECT_FALSE(warning.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(warning.windowFlags() & Qt::WindowCloseButtonHint);

    const std::string text = "Do not switch the camera off: hardware upgrade, 25 s left";
    f.ShowWarning(text);
    ASSERT_TRUE(warning.isVisible());
    EXPECT_EQ(warning.windowTitle(), w.mainWindow().windowTitle() + q(" - WARNING"));
    auto* panel = qobject_cast<QLabel*>(w.windows().warningBinding().widget(f.TntForm2.TntPanel1));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), QString::fromStdString(text));
    EXPECT_TRUE(panel->font().bold());
    EXPECT_EQ(panel->font().pixelSize(), 11);
    EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    EXPECT_EQ(warning.width(), panel->fontMetrics().horizontalAdvance(QString::fromStdString(text)) + 16);
    EXPECT_EQ(panel->width(), warning.width());
    const QPoint main = w.mainWindow().pos();
    EXPECT_EQ(warning.pos(), main + QPoint(8, 8));

    // The operator cannot close it; a new text keeps its place.
    warning.move(main + QPoint(40, 60));
    pause(20ms);
    EXPECT_FALSE(warning.close());
    pressKey(warning, Qt::Key_Escape);
    EXPECT_TRUE(warning.isVisible());
    f.ShowWarning("10 s left");
    EXPECT_EQ(warning.pos(), main + QPoint(40, 60));
    EXPECT_EQ(panel->text(), q("10 s left"));

    f.ShowWarning("");
    EXPECT_FALSE(warning.isVisible());
    EXPECT_EQ(panel->text(), QString());
}

TEST(VersionWindow, AboutShowsTheVersionModally)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    QDialog& version = w.windows().versionWindow();
    QString title, first, second;
    bool modal = false;
    QPoint centreOffset;
    const QPointer<QTimer> answering = tamvik::test::whenModal([&](QWidget& shown) {
        if (&shown != &version)
            return false;
        modal = true;
        centreOffset = version.geometry().center() - w.mainWindow().geometry().center();
        title = version.windowTitle();
        first = qobject_cast<QLabel*>(w.windows().versionBinding().widget(f.FormVersion.TntLabel1))->text();
        second = qobject_cast<QLabel*>(w.windows().versionBinding().widget(f.FormVersion.Label1))->text();
        version.close();
        return true;
    });
    w.windows().aboutAction->trigger();
    tamvik::test::stopAnswering(answering);
    EXPECT_TRUE(modal);
    EXPECT_EQ(title, q("Version"));
    EXPECT_EQ(first, q("Version"));
    EXPECT_EQ(second, q("5.6.5.21"));
    EXPECT_EQ(version.size(), QSize(276, 153));
    // Centred on the main window (give or take the window frames).
    EXPECT_LE(centreOffset.manhattanLength(), 40) << centreOffset.x() << "," << centreOffset.y();
    EXPECT_FALSE(version.isVisible());
}

TEST(OpenFileDialog, OffersEachFilterPairAndStartsInTheCurrentFolder)
{
    EXPECT_EQ(tamvik::qt::nameFilters(u"Firmware files (*.txt)(*.mb)|*.txt; *.mb|All files (*.*)|*.*"),
              (QStringList{q("Firmware files (*.txt)(*.mb) (*.txt *.mb)"), q("All files (*.*) (*.*)")}));
    EXPECT_EQ(tamvik::qt::nameFilters(u"Hardware files (*.bin)|*.bin|All files (*.*)|*.*"),
              (QStringList{q("Hardware files (*.bin) (*.bin)"), q("All files (*.*) (*.*)")}));

    GuiWindow w;
    const std::filesystem::path folder = std::filesystem::current_path();
    EXPECT_EQ(w.form().OpenDialog1.initialDir, controls::fromSystem(folder.string()));
    const std::filesystem::path file = folder / "fwupdate_gui_test.mb";
    std::ofstream(file) << "x";

    tamvik::qt::QtDialogs dialogs;
    controls::OpenDialog request;
    request.filter = u"Firmware files (*.txt)(*.mb)|*.txt; *.mb|All files (*.*)|*.*";
    request.initialDir = w.form().OpenDialog1.initialDir;
    auto seen = tamvik::test::answerNextFileDialog(QString::fromStdString(file.string()));
    EXPECT_TRUE(dialogs.openFile(request));
    EXPECT_TRUE(seen->seen);
    EXPECT_EQ(seen->filters.size(), 2);
    // The operator reads the description as written; the patterns stand behind it.
    EXPECT_EQ(seen->selectedFilter, q("Firmware files (*.txt)(*.mb)"));
    EXPECT_EQ(seen->directory, QString::fromStdString(folder.string()));
    EXPECT_EQ(request.fileName, controls::fromSystem(file.string()));

    auto cancelled = tamvik::test::answerNextFileDialog(QString());
    EXPECT_FALSE(dialogs.openFile(request));
    EXPECT_TRUE(cancelled->seen);
    std::filesystem::remove(file);
}

TEST(Closing, CloseButtonSavesTheTypedAddress)
{
    GuiWindow::Options options;
    options.settings = "[misc]\r\nlast_ip=10.1.2.3\r\n\r\n";
    GuiWindow w(options);
    TTntForm1& f = w.form();
    EXPECT_EQ(w.edit(f.Edit1).text(), q("10"));
    EXPECT_EQ(w.edit(f.Edit4).text(), q("3"));
    w.edit(f.Edit4).clear();
    typeKeys(w.edit(f.Edit4), q("77"));
    clickAt(w.button(f.TntButton3));
    EXPECT_EQ(w.quits, 1);
    EXPECT_FALSE(w.button(f.TntButton3).isEnabled());
    w.closeCleanly();
    EXPECT_NE(readFile(w.settingsFile()).find("[misc]\r\nlast_ip=10.1.2.77\r\n"), std::string::npos);
}

TEST(Closing, CloseButtonWithAnEmptyFieldLeavesTheFile)
{
    const std::string before = "[misc]\r\nlast_ip=10.1.2.3\r\n\r\n";
    GuiWindow::Options options;
    options.settings = before;
    GuiWindow w(options);
    w.edit(w.form().Edit3).clear();
    w.form().Edit3.setText(u"");
    clickAt(w.button(w.form().TntButton3));
    w.closeCleanly();
    EXPECT_EQ(readFile(w.settingsFile()), before);
}

// The close box in a child process with the program's own immediate end: the process ends with 0 and
// the settings file keeps its content. `busy` runs it while a command holds the controls, the question
// answered Yes.
void expectCloseBoxEndsTheProcessWithoutSaving(const char* folder, bool busy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs the test again from its start: the folder must be the same for both.
    const std::filesystem::path home = std::filesystem::path(TAMVIK_BINARY_DIR) / folder;
    const std::string before = "[misc]\r\nlast_ip=10.1.2.3\r\n\r\n";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "Video Application");
    std::ofstream(home / "Video Application" / "Tamvik.ini", std::ios::binary) << before;
    EXPECT_EXIT(
        {
            GuiWindow::Options options;
            options.dataHome = home;
            options.exitForReal = true;
            GuiWindow w(options);
            w.form().Edit4.setText(u"99");
            if (busy) {
                w.form().EnableControls(false);
                tamvik::test::answerNextBox(QMessageBox::Yes);
            }
            w.mainWindow().close();
            std::exit(3); // only reached when the close box did not end the process
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(home / "Video Application" / "Tamvik.ini"), before);
    std::filesystem::remove_all(home);
}

TEST(Closing, CloseBoxWhileIdleEndsTheProcessWithoutSaving)
{
    expectCloseBoxEndsTheProcessWithoutSaving("gui-close-box-home", false);
}

TEST(Closing, CloseBoxWhileBusyAnsweredYesEndsTheProcessWithoutSaving)
{
    expectCloseBoxEndsTheProcessWithoutSaving("gui-close-box-busy-home", true);
}

// While a command runs (its controls disabled) the close box asks; the answer sets the cancel flag
// and decides whether the process ends.
TEST(Closing, CloseBoxWhileBusyAsksAndTheAnswerDecides)
{
    for (const auto button : {QMessageBox::No, QMessageBox::Yes}) {
        GuiWindow w;
        TTntForm1& f = w.form();
        f.cancel = button == QMessageBox::No ? 1 : 0; // the answer writes the flag either way
        f.EnableControls(false);
        auto box = tamvik::test::answerNextBox(button, &f);
        w.mainWindow().close();
        ASSERT_TRUE(box->seen);
        EXPECT_EQ(box->title, q("Close - ") + w.mainWindow().windowTitle());
        EXPECT_EQ(box->text, q("Are you sure ?"));
        EXPECT_TRUE(box->busy);
        const bool yes = button == QMessageBox::Yes;
        EXPECT_EQ(w.exits, yes ? 1 : 0);
        EXPECT_EQ(f.cancel, yes ? 1 : 0);
        EXPECT_EQ(f.CancelRequested(), yes);
        EXPECT_TRUE(w.mainWindow().isVisible());
        f.EnableControls(true);
    }
}

TEST(Closing, CloseBoxWhileIdleAsksNothingAndSetsTheCancelFlag)
{
    GuiWindow w;
    auto box = tamvik::test::answerNextBox(QMessageBox::No);
    w.mainWindow().close();
    pause(100ms);
    EXPECT_FALSE(box->seen);
    EXPECT_EQ(w.exits, 1);
    EXPECT_EQ(w.form().cancel, 1);
}

// Runs the program with the settings folder given, presses Close once it is on screen, and ends the
// process with 7 once the program returned (9 when it is still running after a minute, which only a
// hang reaches).
void runProgramAndPressClose(const std::filesystem::path& home)
{
    keepOffHostNetwork();
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char name[] = "tamvik";
    static char* argv[] = {name, nullptr};
    tamvik::qt::runTamvik(1, argv, [](TTntForm1& form, tamvik::qt::TamvikWindows& windows) {
        QTimer::singleShot(60000, [] { std::_Exit(9); });
        form.Edit4.setText(u"42");
        qobject_cast<QPushButton*>(windows.mainBinding().widget(form.TntButton3))->click();
    });
    std::exit(7);
}

TEST(Closing, ProgramEndsThroughTheCloseButtonWithoutAQuestionAndSaves)
{
    // The program itself, in a child process: Close must end its event loop at once (the application
    // may not offer the main window a close event, which would ask "Are you sure ?" now that the
    // button is disabled) and the clean end then saves the settings.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path home = std::filesystem::path(TAMVIK_BINARY_DIR) / "gui-close-button-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    EXPECT_EXIT(runProgramAndPressClose(home), testing::ExitedWithCode(7), "");
    EXPECT_NE(readFile(home / "Video Application" / "Tamvik.ini").find("last_ip=192.168.1.42\r\n"),
              std::string::npos);
    std::filesystem::remove_all(home);
}
