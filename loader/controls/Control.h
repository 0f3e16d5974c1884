// The loader's own small control layer: controls that keep their state and fire their events.
//
// Every control keeps what a window would show (text, colour, font, enabled, visible, geometry,
// focus) and fires the events the loader handles (change, click, select, enter) through
// std::function members. The loader's commands run against these objects alone; tests drive and
// read them headless, and a window binding mirrors them into real widgets. A binding subscribes to
// each control (`subscribe`) and is told of every state change; operator input reaches the controls
// through their `user...` operations, which behave like the operator's own gesture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace controls {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Colour&) const = default;
};

inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kBlue{0, 0, 255};
inline constexpr Colour kRed{255, 0, 0};
inline constexpr Colour kMagenta{255, 0, 255};
inline constexpr Colour kGrey{128, 128, 128};
inline constexpr Colour kWindow{51, 61, 96};
inline constexpr Colour kButtonFace{240, 240, 240};

// Position and size in pixels, relative to the parent (a form: screen coordinates).
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int right() const { return left + width; }
    bool operator==(const Rect&) const = default;
};

struct Font {
    std::string family = "MS Sans Serif";
    int pixelHeight = 11;
    bool bold = false;
    bool operator==(const Font&) const = default;
};

// Width in pixels of a text in a font. The default estimates it from the character count; a window
// binding installs one that measures with the real font.
using TextMeasurer = std::function<int(const Font&, const std::u16string&)>;
void setTextMeasurer(TextMeasurer measurer);
int measureText(const Font& font, const std::u16string& text);

// What changed on a control, as reported to its observers.
enum class Change {
    Text,
    Colour,
    Font,
    Enabled,
    Visible,
    Geometry,
    Focus,
    Repaint,
    Raise,
    Items,    // list rows added or removed, columns changed
    Item,     // one row's texts, tick or selection (see ListView::subscribeItems)
    Range,    // progress bar range
    Position, // progress bar position
    Caret,
    Active,
};

// The control cannot take the focus (it or one of its parents is disabled or hidden).
class FocusError : public std::runtime_error {
public:
    FocusError() : std::runtime_error("Cannot focus a disabled or invisible window") {}
};

class Form;

class Control {
public:
    using Observer = std::function<void(Control& control, Change change)>;

    Control(Control* parent, std::string name);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    Control* parent() const { return parent_; }
    const std::vector<Control*>& children() const { return children_; }
    Form* form() const { return form_; }
    bool isInside(const Control& ancestor) const;

    // Caption or content.
    const std::u16string& text() const { return text_; }
    virtual void setText(std::u16string text);

    Colour colour() const { return colour_; }
    void setColour(Colour colour);
    const Font& font() const { return font_; }
    void setFont(Font font);

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool visible() const { return visible_; }
    void setVisible(bool on);
    // Enabled and visible together with every parent: only then can the control take the focus.
    bool usable() const;

    const Rect& geometry() const { return geometry_; }
    void setGeometry(Rect rect);
    void setLeft(int left);
    void setWidth(int width);

    bool focused() const;
    // Moves the focus here; FocusError when the control cannot take it.
    void setFocus();
    virtual bool focusable() const { return false; }

    // Paints the control now. Counted, so that tests can see that feedback was painted.
    void repaint();
    int repaints() const { return repaints_; }

    int subscribe(Observer observer);
    void unsubscribe(int id);

protected:
    void notify(Change change);

private:
    friend class Form;
    std::string name_;
    Control* parent_;
    Form* form_;
    std::vector<Control*> children_;
    std::u16string text_;
    Colour colour_ = kBlack;
    Font font_;
    bool enabled_ = true;
    bool visible_ = true;
    Rect geometry_;
    int repaints_ = 0;
    int nextObserver_ = 1;
    std::vector<std::pair<int, Observer>> observers_;
};

class Label : public Control {
public:
    using Control::Control;
    bool transparent = false;
};

class Panel : public Control {
public:
    using Control::Control;
};

// A group box: fires onEnter when the focus moves to a control inside it from outside it.
class GroupBox : public Control {
public:
    using Control::Control;
    std::function<void()> onEnter;
};

class Button : public Control {
public:
    using Control::Control;
    bool focusable() const override { return true; }
    std::function<void()> onClick;
    // The operator presses the button: nothing happens while it cannot be used.
    void userClick();
};

// A one-line edit field. Every change of its text, by the program or the operator, fires onChange.
class Edit : public Control {
public:
    using Control::Control;
    bool focusable() const override { return true; }

    void setText(std::u16string text) override;
    // Caret position in UTF-16 units from the start of the text.
    std::size_t caret() const { return caret_; }
    void setCaret(std::size_t position);

    // Largest number of characters the operator can enter; 0 means no limit.
    std::size_t maxLength = 0;
    std::function<void()> onChange;

    // The operator types the characters one by one at the caret; a character that would pass the
    // largest length is refused, as the field does.
    void userType(const std::u16string& characters);
    // The operator pastes a text at the caret, cut to what the largest length still allows.
    void userPaste(const std::u16string& characters);
    // The operator's edit as a window reports it: the new text and caret.
    void userEdit(std::u16string text, std::size_t caret);

private:
    void insertAtCaret(const std::u16string& characters);
    std::size_t caret_ = 0;
};

class ProgressBar : public Control {
public:
    using Control::Control;
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void setRange(int minimum, int maximum);
    // Keeps the position within the range.
    void setPosition(int value);
    int position() const { return position_; }
    bool smooth = true;
    int step = 1;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

class ListView;

// One row of a list view: caption (first column), further cells, tick and selection.
class ListItem {
public:
    explicit ListItem(ListView& owner) : owner_(owner) {}
    ListItem(const ListItem&) = delete;
    ListItem& operator=(const ListItem&) = delete;

    ListView& owner() const { return owner_; }
    const std::u16string& caption() const { return caption_; }
    void setCaption(std::u16string caption);
    const std::vector<std::u16string>& subItems() const { return subItems_; }
    void setSubItems(std::vector<std::u16string> cells);
    void addSubItem(std::u16string cell);

    bool checked() const { return checked_; }
    void setChecked(bool on);
    bool selected() const { return selected_; }
    // Fires the list's onSelectItem when the selection changes.
    void setSelected(bool on);

private:
    ListView& owner_;
    std::u16string caption_;
    std::vector<std::u16string> subItems_;
    bool checked_ = false;
    bool selected_ = false;
};

// A report-style list with a check box in every row.
class ListView : public Control {
public:
    using Control::Control;
    using ItemObserver = std::function<void(ListItem& item, Change change)>;

    struct Column {
        std::u16string caption;
        int width = -1; // -1: the platform's default width
    };
    const std::vector<Column>& columns() const { return columns_; }
    void setColumns(std::vector<Column> columns);

    bool checkBoxes = true;
    bool multiSelect = true;
    bool readOnly = true;
    bool focusable() const override { return true; }

    ListItem& addItem();
    void clearItems();
    std::size_t itemCount() const { return items_.size(); }
    ListItem& item(std::size_t index) { return *items_.at(index); }
    const std::vector<std::unique_ptr<ListItem>>& items() const { return items_; }
    // Index of the row, or -1 when it is not (or no longer) one of this list's rows.
    long indexOf(const ListItem* item) const;

    std::function<void(ListItem& item, bool selected)> onSelectItem;
    std::function<void()> onClick;

    // The operator clicks a row: the focus comes to the list, that row alone is selected, then
    // onClick fires.
    void userSelect(ListItem& item);
    // The operator clicks a row's check box: its tick flips, then onClick fires.
    void userToggleCheck(ListItem& item);

    int subscribeItems(ItemObserver observer);
    void unsubscribeItems(int id);

private:
    friend class ListItem;
    void notifyItem(ListItem& item, Change change);
    std::vector<Column> columns_;
    std::vector<std::unique_ptr<ListItem>> items_;
    int nextItemObserver_ = 1;
    std::vector<std::pair<int, ItemObserver>> itemObservers_;
};

// The open-file dialog's settings and result; a Dialogs implementation runs it.
struct OpenDialog {
    std::u16string filter;
    int filterIndex = 1;
    std::u16string initialDir;
    std::u16string fileName; // full path of the chosen file
    std::u16string title;
};

// A top-level window. Its text is the caption; its geometry is in screen coordinates.
class Form : public Control {
public:
    explicit Form(std::string name);

    bool active() const { return active_; }
    // The window becomes the active window or stops being it (fires onActivate or onDeactivate).
    void setActive(bool on);
    std::function<void()> onActivate;
    std::function<void()> onDeactivate;

    Control* focusedControl() const { return focused_; }
    // Moves the focus to the control and fires onEnter of every group box it enters.
    void focusControl(Control& control);

    // Brings the window in front of the others.
    void bringToFront();

private:
    friend class Control;
    bool active_ = false;
    Control* focused_ = nullptr;
};

} // namespace controls
