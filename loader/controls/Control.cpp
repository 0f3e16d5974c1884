// The loader's own small control layer: state, observers and events of each control.
#include "controls/Control.h"

#include <algorithm>

namespace controls {
namespace {

TextMeasurer& measurer()
{
    // Built on first use as a function-local static, so it exists before any caller reaches it; it
    // stays empty until setTextMeasurer installs one.
    static TextMeasurer instance;
    return instance;
}

} // namespace

void setTextMeasurer(TextMeasurer newMeasurer)
{
    measurer() = std::move(newMeasurer);
}

int measureText(const Font& font, const std::u16string& text)
{
    if (measurer())
        return measurer()(font, text);
    // Average glyph width of a sans-serif font is a little over half its height.
    const int average = (font.pixelHeight * 6 + 10) / 11 + (font.bold ? 1 : 0);
    // Example: an 11-pixel bold font gives (66 + 10) / 11 + 1 = 7, so a text of five UTF-16 units
    // measures 35 pixels.
    return average * static_cast<int>(text.size());
}

Control::Control(Control* parent, std::string name)
    : name_(std::move(name)), parent_(parent), form_(parent ? parent->form_ : nullptr)
{
    // A child copies its parent's form pointer once, at construction.
    if (parent_)
        parent_->children_.push_back(this);
}

Control::~Control()
{
    // When a form itself is destroyed, its own members are already gone by the time this base
    // destructor runs, hence the form_ != this test.
    if (form_ && form_ != this && form_->focused_ == this)
        form_->focused_ = nullptr;
    if (parent_) {
        auto& siblings = parent_->children_;
        // Children are listed, not owned: the parent forgets this control but nothing is deleted.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

bool Control::isInside(const Control& ancestor) const
{
    for (const Control* c = this; c; c = c->parent_)
        if (c == &ancestor)
            return true;
    return false;
}

void Control::setText(std::u16string text)
{
    text_ = std::move(text);
    // Text and font notify even when the value is unchanged; colour, enabled, visible and geometry
    // notify only on a change.
    notify(Change::Text);
}

void Control::setColour(Colour colour)
{
    if (colour_ == colour)
        return;
    colour_ = colour;
    notify(Change::Colour);
}

void Control::setFont(Font font)
{
    font_ = std::move(font);
    notify(Change::Font);
}

void Control::setEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    notify(Change::Enabled);
}

void Control::setVisible(bool on)
{
    if (visible_ == on)
        return;
    visible_ = on;
    notify(Change::Visible);
}

bool Control::usable() const
{
    // A control under a hidden or disabled parent is not usable even though its own flags are set.
    for (const Control* c = this; c; c = c->parent_)
        if (!c->enabled_ || !c->visible_)
            return false;
    return true;
}

void Control::setGeometry(Rect rect)
{
    if (geometry_ == rect)
        return;
    geometry_ = rect;
    notify(Change::Geometry);
}

void Control::setLeft(int left)
{
    Rect rect = geometry_;
    rect.left = left;
    setGeometry(rect);
}

void Control::setWidth(int width)
{
    Rect rect = geometry_;
    rect.width = width;
    setGeometry(rect);
}

bool Control::focused() const
{
    return form_ && form_->focused_ == this;
}

void Control::setFocus()
{
    Form* owner = form();
    // focusable is false in the base class, so labels, panels and group boxes always throw here.
    if (!owner || !focusable() || !usable())
        throw FocusError();
    owner->focusControl(*this);
}

void Control::repaint()
{
    ++repaints_;
    notify(Change::Repaint);
}

int Control::subscribe(Observer observer)
{
    observers_.emplace_back(nextObserver_, std::move(observer));
    // Ids start at 1 and only grow, so none is reused and unsubscribing an unknown id does
    // nothing.
    return nextObserver_++;
}

void Control::unsubscribe(int id)
{
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void Control::notify(Change change)
{
    // Copied so that an observer may subscribe or unsubscribe while being told; one removed
    // mid-round is still called in that round.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer(*this, change);
}

void Button::userClick()
{
    if (!usable())
        return;
    // The usable check above stands in for setFocus's tests, so no FocusError can come from a
    // click.
    if (Form* owner = form())
        owner->focusControl(*this);
    if (onClick)
        onClick();
}

void Edit::setText(std::u16string text)
{
    // Clamped before the text changes, so observers never see the caret past the end: caret 5 with
    // new text "abc" becomes 3.
    caret_ = std::min(caret_, text.size());
    Control::setText(std::move(text));
    if (onChange)
        onChange();
}

void Edit::setCaret(std::size_t position)
{
    caret_ = std::min(position, text().size());
    notify(Change::Caret);
}

void Edit::insertAtCaret(const std::u16string& characters)
{
    std::u16string next = text();
    const std::size_t at = std::min(caret_, next.size());
    next.insert(at, characters);
    // Example: text "ab", caret 1, inserting "XY" gives "aXYb" with the caret at 3.
    userEdit(std::move(next), at + characters.size());
}

void Edit::userType(const std::u16string& characters)
{
    for (char16_t c : characters) {
        // Each character is checked separately and fires its own onChange: with maxLength 3 and
        // two characters present, typing "cd" adds only "c".
        if (maxLength != 0 && text().size() >= maxLength)
            continue;
        insertAtCaret(std::u16string(1, c));
    }
}

void Edit::userPaste(const std::u16string& characters)
{
    std::u16string part = characters;
    if (maxLength != 0)
        part.resize(std::min(part.size(), maxLength - std::min(maxLength, text().size())));
    if (!part.empty())
        insertAtCaret(part);
}

void Edit::userEdit(std::u16string text, std::size_t caret)
{
    caret_ = std::min(caret, text.size());
    Control::setText(std::move(text));
    notify(Change::Caret);
    if (onChange)
        onChange();
}

void ProgressBar::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    // A maximum below the minimum is raised to it: setRange(10, 5) gives 10 to 10, and the
    // setPosition after it moves a position of 0 to 10.
    maximum_ = std::max(minimum, maximum);
    notify(Change::Range);
    setPosition(position_);
}

void ProgressBar::setPosition(int value)
{
    const int clamped = std::clamp(value, minimum_, maximum_);
    // Only a real move is reported, so re-clamping an in-range position fires nothing.
    if (clamped == position_)
        return;
    position_ = clamped;
    notify(Change::Position);
}

void ListItem::setCaption(std::u16string caption)
{
    caption_ = std::move(caption);
    owner_.notifyItem(*this, Change::Text);
}

void ListItem::setSubItems(std::vector<std::u16string> cells)
{
    subItems_ = std::move(cells);
    owner_.notifyItem(*this, Change::Text);
}

void ListItem::addSubItem(std::u16string cell)
{
    subItems_.push_back(std::move(cell));
    owner_.notifyItem(*this, Change::Text);
}

void ListItem::setChecked(bool on)
{
    if (checked_ == on)
        return;
    checked_ = on;
    owner_.notifyItem(*this, Change::Item);
}

void ListItem::setSelected(bool on)
{
    if (selected_ == on)
        return;
    selected_ = on;
    owner_.notifyItem(*this, Change::Item);
    // Fires for deselection too, after the item observers have been told.
    if (owner_.onSelectItem)
        owner_.onSelectItem(*this, on);
}

void ListView::setColumns(std::vector<Column> columns)
{
    columns_ = std::move(columns);
    notify(Change::Items);
}

ListItem& ListView::addItem()
{
    // Rows are held by unique_ptr, so the returned reference survives the vector growing, until
    // clearItems destroys the row.
    items_.push_back(std::make_unique<ListItem>(*this));
    notify(Change::Items);
    return *items_.back();
}

void ListView::clearItems()
{
    items_.clear();
    notify(Change::Items);
}

long ListView::indexOf(const ListItem* item) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<long>(i);
    return -1;
}

void ListView::userSelect(ListItem& item)
{
    if (!usable())
        return;
    if (Form* owner = form())
        owner->focusControl(*this);
    // Other rows are deselected first, so onSelectItem reports the old row's false before the new
    // row's true; an already selected row reports nothing for itself.
    for (auto& other : items_)
        if (other.get() != &item)
            other->setSelected(false);
    item.setSelected(true);
    if (onClick)
        onClick();
}

void ListView::userToggleCheck(ListItem& item)
{
    if (!usable())
        return;
    if (Form* owner = form())
        owner->focusControl(*this);
    item.setChecked(!item.checked());
    if (onClick)
        onClick();
}

int ListView::subscribeItems(ItemObserver observer)
{
    itemObservers_.emplace_back(nextItemObserver_, std::move(observer));
    return nextItemObserver_++;
}

void ListView::unsubscribeItems(int id)
{
    std::erase_if(itemObservers_, [id](const auto& entry) { return entry.first == id; });
}

void ListView::notifyItem(ListItem& item, Change change)
{
    const auto observers = itemObservers_;
    for (const auto& [id, observer] : observers)
        observer(item, change);
}

Form::Form(std::string name) : Control(nullptr, std::move(name))
{
    // The base constructor got no parent and left form_ null; a form is its own form.
    form_ = this;
}

void Form::setActive(bool on)
{
    if (active_ == on)
        return;
    active_ = on;
    notify(Change::Active);
    if (on && onActivate)
        onActivate();
    if (!on && onDeactivate)
        onDeactivate();
}

void Form::focusControl(Control& control)
{
    Control* previous = focused_;
    if (previous == &control)
        return;
    focused_ = &control;
    notify(Change::Focus);
    // Group boxes around the new control that did not also hold the old one are entered, outermost
    // first.
    std::vector<GroupBox*> entered;
    // Example: focus moving from a button in group A to an edit in group B inside A enters only B;
    // from outside both, A fires before B.
    for (Control* c = control.parent(); c; c = c->parent())
        if (auto* group = dynamic_cast<GroupBox*>(c); group && !(previous && previous->isInside(*group)))
            entered.push_back(group);
    for (auto it = entered.rbegin(); it != entered.rend(); ++it)
        if ((*it)->onEnter)
            (*it)->onEnter();
}

void Form::bringToFront()
{
    notify(Change::Raise);
}

} // namespace controls
