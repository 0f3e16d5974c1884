// The form and its widgets agree along a seeded walk of operator actions: clicks on the fields, the
// buttons, the list's rows and check boxes, Tab and Shift+Tab, digits typed wherever the keys go, a
// turn to another window and back, and the frame of a command (controls off, the operator going on
// while the command pumps events, the octet fields written and the list rebuilt as the per-camera
// loop does, controls on), started from a button or from the menu. After every action the form's
// focused control is the one whose widget has the focus (none while that control is disabled), and
// every control's enabled state, text, tick and selection is what its widget shows. The window
// system moves the focus off a disabled widget by itself; the walk catches the form that does not
// know where the focus went.
//
// The seed is printed; TAMVIK_FOCUS_WALK_SEED=N replays the walk of seed N. Beside the walk, a
// focused field that is hidden or disabled by the program, on its own or with its group; the field's
// caret and selection after a command; and the carets that the fields draw while the window is left
// and entered again during a command.
#include "support/GuiWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

using namespace tamvik::test;

namespace {

constexpr int kSteps = 1000;

std::string name(const controls::Control* control)
{
    return control ? control->name() : "none";
}

// What differs between the form and the window, one line each; empty when they agree.
std::string disagreements(GuiWindow& w)
{
    TTntForm1& f = w.form();
    tamvik::qt::FormBinding& binding = w.windows().mainBinding();
    std::ostringstream out;

    const controls::Control* focused = f.focusedControl();
    QWidget* shouldHold = focused && focused->usable() ? binding.widget(*focused) : nullptr;
    QWidget* holds = w.mainWindow().focusWidget();
    std::string holder = holds ? holds->metaObject()->className() : "no widget";

    std::function<void(const controls::Control&, bool)> walk = [&](const controls::Control& control,
                                                                   bool parentsEnabled) {
        const bool enabled = parentsEnabled && control.enabled();
        if (QWidget* shown = binding.widget(control)) {
            if (shown == holds)
                holder = control.name();
            if (shown->isEnabled() != enabled)
                out << control.name() << ": enabled " << enabled << ", widget " << shown->isEnabled() << "\n";
            const std::optional<QString> text = shownText(*shown);
            if (text && text->toStdU16String() != control.text())
                out << control.name() << ": text \""
                    << QString::fromStdU16String(control.text()).toStdString() << "\", widget \""
                    << text->toStdString() << "\"\n";
        }
        for (const controls::Control* child : control.children())
            walk(*child, enabled);
    };
    for (const controls::Control* child : f.children())
        walk(*child, true);
    if (holds != shouldHold)
        out << "focus: form " << name(focused) << (focused && !focused->usable() ? " (unusable)" : "")
            << ", window " << holder << "\n";

    QTreeWidget& tree = w.list();
    if (static_cast<std::size_t>(tree.topLevelItemCount()) != f.TntListView1.itemCount())
        out << "rows: " << f.TntListView1.itemCount() << ", widget " << tree.topLevelItemCount() << "\n";
    for (std::size_t i = 0;
         i < f.TntListView1.itemCount() && i < static_cast<std::size_t>(tree.topLevelItemCount()); ++i) {
        const controls::ListItem& item = f.TntListView1.item(i);
        const QTreeWidgetItem* row = tree.topLevelItem(static_cast<int>(i));
        if (item.checked() != (row->checkState(0) == Qt::Checked))
            out << "row " << i << ": ticked " << item.checked() << ", widget " << !item.checked() << "\n";
        if (item.selected() != row->isSelected())
            out << "row " << i << ": selected " << item.selected() << ", widget " << row->isSelected()
                << "\n";
    }
    return out.str();
}

unsigned walkSeed()
{
    if (const char* given = std::getenv("TAMVIK_FOCUS_WALK_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device()();
}

class Walk {
public:
    Walk(GuiWindow& window, unsigned seed) : w_(window), f_(window.form()), random_(seed)
    {
        // Cameras listed as a search lists them; one address has three-digit octets, so that writing
        // it moves the focus on as typing does.
        f_.cameras.insert(TTntForm1::Camera(listedAddress({10, 1, 0, 10}, 0x10), {}));
        f_.cameras.insert(TTntForm1::Camera(listedAddress({10, 1, 0, 11}, 0x11), {}));
        f_.cameras.insert(TTntForm1::Camera(listedAddress({172, 1, 100, 254}, 0x12), {}));
        f_.FillCameraList();
        // The buttons start the frame of a command and nothing else: no traffic, no file, no end.
        for (controls::Button* button : {&f_.TntButton4, &f_.Button1, &f_.Button4, &f_.TntButton3})
            button->onClick = [this] { f_.HandleEvent([this] { commandFrame(); }); };
    }

    // One action of the operator's; the frame of a command only when none runs.
    void act()
    {
        const int kinds = f_.Busy() ? 7 : 9;
        switch (pick(kinds)) {
        case 0:
        case 1: {
            controls::Edit* fields[] = {&f_.Edit1, &f_.Edit2, &f_.Edit3, &f_.Edit4, &f_.EditTimeout};
            controls::Edit* field = fields[pick(5)];
            QLineEdit& line = w_.edit(*field);
            log("click " + field->name());
            operatorClick(line, QPoint(2 + pick(line.width() - 4), line.height() / 2));
            break;
        }
        case 2: {
            QTreeWidget& tree = w_.list();
            if (tree.topLevelItemCount() == 0)
                return;
            const int row = pick(tree.topLevelItemCount());
            const QRect cell = tree.visualItemRect(tree.topLevelItem(row));
            const bool onTick = pick(2) == 0;
            // The tick box stands at the row's left, the text right of it.
            const int indicator = tree.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &tree);
            const QPoint at = onTick ? QPoint(cell.left() + 3 + indicator / 2, cell.center().y())
                                     : cell.center() + QPoint(60, 0);
            log(std::string(onTick ? "tick box of row " : "click row ") + std::to_string(row));
            operatorClick(*tree.viewport(), at);
            break;
        }
        case 3: {
            const bool back = pick(3) == 0;
            log(back ? "Shift+Tab" : "Tab");
            operatorKey(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            break;
        }
        case 4:
        case 5: {
            QString digits;
            for (int n = 1 + pick(3); n > 0; --n)
                digits += QChar(u'0' + pick(10));
            log("type " + digits.toStdString() + " into " + keyTarget().metaObject()->className());
            operatorType(digits);
            break;
        }
        case 6:
            log("another window, then this one again");
            other_.show();
            other_.activateWindow();
            waitFor([this] { return other_.isActiveWindow(); }, std::chrono::seconds(30));
            w_.mainWindow().activateWindow();
            waitFor([this] { return w_.mainWindow().isActiveWindow(); }, std::chrono::seconds(30));
            other_.hide();
            break;
        case 7: {
            controls::Button* buttons[] = {&f_.TntButton4, &f_.Button1, &f_.Button4, &f_.TntButton3};
            controls::Button* button = buttons[pick(4)];
            log("click " + button->name());
            operatorClick(w_.button(*button));
            break;
        }
        default:
            // A menu item: the focus stays where it is as the command starts.
            log("menu command");
            f_.HandleEvent([this] { commandFrame(); });
            break;
        }
        QCoreApplication::processEvents();
    }

    // Checks after the action; false (and the test failed) when the form and the window disagree.
    bool agree()
    {
        const std::string seen = disagreements(w_);
        if (seen.empty())
            return true;
        ADD_FAILURE() << "after step " << step_ << " (" << last_ << "):\n"
                      << seen << "steps:\n"
                      << steps_.str();
        return false;
    }

    void step(int n) { step_ = n; }
    bool failed() const { return failed_; }

private:
    // From the generator's own numbers, which the standard fixes for a seed: a walk replays alike
    // wherever it is built.
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    void log(const std::string& action)
    {
        last_ = action;
        steps_ << "  " << step_ << (f_.Busy() ? " (command running)" : "") << ": " << action << "\n";
    }

    // What a command does to the window: controls off, events pumped while the operator goes on,
    // the octet fields showing a camera, perhaps the list rebuilt with one tick (a typed address
    // listed), controls on.
    void commandFrame()
    {
        f_.RunCommandFrame([&] {
            f_.PumpMessages();
            if (!agree())
                failed_ = true;
            for (int n = pick(3); n > 0 && !failed_; --n) {
                act();
                if (!agree())
                    failed_ = true;
            }
            std::vector<const TTntForm1::Camera*> listed;
            for (const TTntForm1::Camera& camera : f_.cameras)
                listed.push_back(&camera);
            const TTntForm1::Camera& camera =
                *listed[static_cast<std::size_t>(pick(static_cast<int>(listed.size())))];
            if (pick(2) == 0) {
                f_.FillCameraList();
                f_.TntListView1SelectItem(*camera.row, true);
            }
            f_.ShowCameraIp(camera);
            f_.PumpMessages();
        });
    }

    GuiWindow& w_;
    TTntForm1& f_;
    QWidget other_; // another window of the desktop
    std::mt19937 random_;
    int step_ = 0;
    std::string last_ = "start";
    std::ostringstream steps_;
    bool failed_ = false;
};

} // namespace

TEST(FocusWalk, FormAndWidgetsAgreeAfterEveryOperatorAction)
{
    const unsigned seed = walkSeed();
    std::printf("focus walk seed %u (TAMVIK_FOCUS_WALK_SEED=%u replays it)\n", seed, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    GuiWindow w;
    Walk walk(w, seed);
    ASSERT_TRUE(walk.agree());
    for (int n = 1; n <= kSteps; ++n) {
        walk.step(n);
        walk.act();
        if (walk.failed() || !walk.agree())
            return;
    }
}

// A focused octet field that is hidden, disabled or inside a group that is disabled keeps the focus:
// meanwhile no widget of the window holds it, also when the window becomes active again (the window
// system then hands the focus to the first widget that can take it), and the field gets it back as
// soon as it can take it. Its tick stays on the ticked row, since the focus never entered the IP group
// anew.
TEST(FocusKeeping, AFocusedFieldThatCannotTakeTheFocusKeepsItAndGetsItBack)
{
    struct Case {
        const char* what;
        std::function<void(TTntForm1& form, bool on)> set;
        bool reactivated;
    };
    const Case cases[] = {
        {"hidden", [](TTntForm1& f, bool on) { f.Edit4.setVisible(on); }, false},
        {"disabled", [](TTntForm1& f, bool on) { f.Edit4.setEnabled(on); }, false},
        {"in a disabled group", [](TTntForm1& f, bool on) { f.TntGroupBox1.setEnabled(on); }, false},
        {"disabled, the window active again", [](TTntForm1& f, bool on) { f.EnableControls(on); }, true},
    };
    for (const Case& c : cases) {
        GuiWindow w;
        TTntForm1& f = w.form();
        f.cameras.insert(TTntForm1::Camera(listedAddress({10, 1, 0, 10}, 0x10), {}));
        f.FillCameraList();
        operatorClick(w.edit(f.Edit4));
        ASSERT_EQ(f.focusedControl(), &f.Edit4) << c.what;
        f.TntListView1.item(0).setChecked(true);

        c.set(f, false);
        if (c.reactivated) {
            QWidget other;
            other.show();
            other.activateWindow();
            ASSERT_TRUE(waitFor([&] { return other.isActiveWindow(); }, std::chrono::seconds(30)));
            w.mainWindow().activateWindow();
            ASSERT_TRUE(waitFor([&] { return w.mainWindow().isActiveWindow(); }, std::chrono::seconds(30)));
        }
        EXPECT_EQ(f.focusedControl(), &f.Edit4) << c.what;
        EXPECT_EQ(w.mainWindow().focusWidget(), nullptr) << c.what;
        c.set(f, true);
        EXPECT_EQ(f.focusedControl(), &f.Edit4) << c.what;
        EXPECT_EQ(w.mainWindow().focusWidget(), &w.edit(f.Edit4)) << c.what;
        EXPECT_TRUE(f.TntListView1.item(0).checked()) << c.what;
    }
}

namespace {

// Leaves the main window and enters it again, as the window manager does on a turn to another
// window and back.
void leaveAndEnter(GuiWindow& w, QWidget& other)
{
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return other.isActiveWindow(); }, std::chrono::seconds(30)));
    other.hide();
    w.mainWindow().activateWindow();
    ASSERT_TRUE(waitFor([&] { return w.mainWindow().isActiveWindow(); }, std::chrono::seconds(30)));
}

// The fields that show a blinking caret: those whose pixels change while they are watched. The watch
// lasts one and a half blink periods and, when a field is expected to blink, until that field has been
// seen to change twice, so that a busy machine that runs the blink late is waited for (30 s at most).
std::vector<std::string> blinkingFields(GuiWindow& w, const controls::Edit* expected = nullptr)
{
    TTntForm1& f = w.form();
    const controls::Edit* fields[] = {&f.Edit1, &f.Edit2, &f.Edit3, &f.Edit4, &f.EditTimeout};
    std::vector<QImage> first;
    for (const controls::Edit* field : fields)
        first.push_back(w.edit(*field).grab().toImage());
    std::vector<QImage> last = first;
    std::vector<bool> changed(std::size(fields), false);
    int expectedChanges = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto watch = std::chrono::milliseconds(QApplication::cursorFlashTime() * 3 / 2);
    for (;;) {
        const auto watched = std::chrono::steady_clock::now() - start;
        if (watched >= std::chrono::seconds(30) || (watched >= watch && (!expected || expectedChanges >= 2)))
            break;
        pause(std::chrono::milliseconds(40));
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            QImage shown = w.edit(*fields[i]).grab().toImage();
            changed[i] = changed[i] || shown != first[i];
            if (fields[i] == expected && shown != last[i])
                ++expectedChanges;
            last[i] = std::move(shown);
        }
    }
    std::vector<std::string> blinking;
    for (std::size_t i = 0; i < std::size(fields); ++i)
        if (changed[i])
            blinking.push_back(fields[i]->name());
    return blinking;
}

} // namespace

// While a command runs with the focus in an octet field, the window is left and entered again: by a
// turn to another window, or as the warning window comes and goes. No field shows a caret meanwhile;
// after the command the focused field alone does, and still alone once the operator clicks into it.
// Judged by the fields' pixels: a field that the window system handed the focus to on the return, and
// that lost it again at once, would blink on without the focus.
TEST(Caret, OnlyTheFocusedFieldBlinksWhenTheWindowIsLeftAndEnteredDuringACommand)
{
    guiApplication();
    ASSERT_GT(QApplication::cursorFlashTime(), 0);
    struct Case {
        const char* what;
        std::function<void(GuiWindow& w, QWidget& other)> leave;
    };
    const Case cases[] = {
        {"another window", [](GuiWindow& w, QWidget& other) { leaveAndEnter(w, other); }},
        {"the warning window",
         [](GuiWindow& w, QWidget&) {
             w.form().ShowWarning("Power stays on");
             // The window manager activates a window that is shown, and the main window again once
             // it is gone.
             w.windows().warningWindow().activateWindow();
             ASSERT_TRUE(waitFor([&] { return w.windows().warningWindow().isActiveWindow(); },
                                 std::chrono::seconds(30)));
             w.form().ShowWarning("");
             w.mainWindow().activateWindow();
             ASSERT_TRUE(waitFor([&] { return w.mainWindow().isActiveWindow(); }, std::chrono::seconds(30)));
         }},
    };
    const std::vector<std::string> none;
    const std::vector<std::string> fourth = {"Edit4"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiWindow w;
        TTntForm1& f = w.form();
        QWidget other;
        operatorClick(w.edit(f.Edit4));
        operatorType(QStringLiteral("12"));
        ASSERT_EQ(blinkingFields(w, &f.Edit4), fourth);

        std::vector<std::string> during = fourth;
        f.HandleEvent([&] {
            f.RunCommandFrame([&] {
                f.PumpMessages();
                c.leave(w, other);
                during = blinkingFields(w);
            });
        });
        EXPECT_EQ(during, none) << "while the command runs";
        EXPECT_EQ(blinkingFields(w, &f.Edit4), fourth) << "after the command";
        operatorClick(w.edit(f.Edit4));
        EXPECT_EQ(blinkingFields(w, &f.Edit4), fourth) << "after a click into the field";
    }
}

// The field that had the focus when a command started gets it back with its caret and selection as
// they were, also when the window was left and entered again meanwhile: a digit typed next goes where
// the caret was or replaces the selection only, as it would have before the command. A field that the
// command wrote has its caret at the end of the new text, as after any write.
TEST(FocusKeeping, AFieldGetsTheFocusBackWithItsCaretAndSelection)
{
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    struct Case {
        const char* what;
        Keys keys;               // after "12" typed into Edit4
        const char16_t* written; // by the command, when not null
        int caret;               // after the command
        const char* selected;    // after the command
        const char* typedFive;
    };
    const Case cases[] = {
        {"caret between the digits", {{Qt::Key_Left, Qt::NoModifier}}, nullptr, 1, "", "152"},
        {"last digit selected leftwards", {{Qt::Key_Left, Qt::ShiftModifier}}, nullptr, 1, "2", "15"},
        {"first digit selected rightwards",
         {{Qt::Key_Home, Qt::NoModifier}, {Qt::Key_Right, Qt::ShiftModifier}},
         nullptr,
         1,
         "1",
         "52"},
        {"a digit selected, the field written", {{Qt::Key_Left, Qt::ShiftModifier}}, u"14", 2, "", "145"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiWindow w;
        TTntForm1& f = w.form();
        QWidget other;
        QLineEdit& field = w.edit(f.Edit4);
        f.Edit4.setText(u"");
        operatorClick(field);
        operatorType(QStringLiteral("12"));
        for (const auto& [key, modifiers] : c.keys)
            operatorKey(key, modifiers);

        f.HandleEvent([&] {
            f.RunCommandFrame([&] {
                f.PumpMessages();
                leaveAndEnter(w, other);
                if (c.written)
                    f.Edit4.setText(c.written);
            });
        });
        ASSERT_EQ(QApplication::focusWidget(), &field);
        EXPECT_EQ(field.cursorPosition(), c.caret);
        EXPECT_EQ(field.selectedText(), QString::fromUtf8(c.selected));
        operatorType(QStringLiteral("5"));
        EXPECT_EQ(field.text(), QString::fromUtf8(c.typedFive));
    }
}
