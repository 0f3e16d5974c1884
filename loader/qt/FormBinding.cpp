// Mirrors one form of the control layer into Qt widgets and carries the operator's gestures back.
#include "FormBinding.h"

#include "Skin.h"
#include "controls/ScopedCount.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <stdexcept>
#include <utility>

namespace tamvik::qt {
namespace {

// A list column without a width of its own gets the width the platform's list view gives one.
constexpr int kDefaultColumnWidth = 50;

QString toQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Labels and panels without a size of their own size themselves to their text.
bool autoSized(const controls::Control& control)
{
    return dynamic_cast<const controls::Label*>(&control) && control.geometry().width == 0;
}

} // namespace

QFont toQFont(const controls::Font& font)
{
    // The designed face where the system has it, otherwise the nearest narrow sans-serif face: the
    // list's column widths were made for a narrow face.
    QFont out;
    out.setFamilies({QString::fromStdString(font.family), QStringLiteral("DejaVu Sans Condensed"),
                     QStringLiteral("DejaVu Sans")});
    out.setStyleHint(QFont::SansSerif);
    out.setPixelSize(font.pixelHeight);
    out.setBold(font.bold);
    return out;
}

QColor toQColor(controls::Colour colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

FormBinding::FormBinding(controls::Form& form, QWidget& window, QWidget& client, Dispatch dispatch)
    : form_(form), window_(&window), client_(&client), dispatch_(std::move(dispatch))
{
    formSubscription_ =
        form_.subscribe([this](controls::Control&, controls::Change change) { applyForm(change); });
    window.installEventFilter(this);
    window.setWindowTitle(toQString(form_.text()));
    window.setFont(toQFont(form_.font()));
    for (controls::Control* child : form_.children())
        build(*child, &client);
}

FormBinding::~FormBinding()
{
    form_.unsubscribe(formSubscription_);
    for (const Bound& b : bound_)
        b.control->unsubscribe(b.subscription);
    for (const auto& [list, id] : itemSubscriptions_)
        list->unsubscribeItems(id);
    if (window_)
        window_->removeEventFilter(this);
}

QWidget* FormBinding::widget(const controls::Control& control) const
{
    const auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
}

void FormBinding::setTabOrder(const std::vector<const controls::Control*>& order)
{
    QWidget* previous = nullptr;
    for (const controls::Control* control : order) {
        QWidget* next = widget(*control);
        if (!next)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

void FormBinding::build(controls::Control& control, QWidget* parentWidget)
{
    QWidget* w = makeWidget(control, parentWidget);
    widgets_[&control] = w;
    controls_[w] = &control;
    const int id = control.subscribe(
        [this](controls::Control& changed, controls::Change change) { apply(changed, change); });
    bound_.push_back({&control, w, id});

    w->setFont(toQFont(control.font()));
    applyColour(control, *w);
    applyText(control, *w);
    applyGeometry(control, *w);
    w->setEnabled(control.enabled());
    if (!control.visible())
        w->setVisible(false);

    for (controls::Control* child : control.children())
        build(*child, w);
}

QWidget* FormBinding::makeWidget(controls::Control& control, QWidget* parentWidget)
{
    if (auto* list = dynamic_cast<controls::ListView*>(&control)) {
        auto* tree = new QTreeWidget(parentWidget);
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setUniformRowHeights(true);
        tree->setSelectionMode(list->multiSelect ? QAbstractItemView::ExtendedSelection
                                                 : QAbstractItemView::SingleSelection);
        tree->setEditTriggers(list->readOnly ? QAbstractItemView::NoEditTriggers
                                             : QAbstractItemView::DoubleClicked);
        tree->header()->setSectionsMovable(false);
        tree->header()->setStretchLastSection(false);
        tree->installEventFilter(this);
        connectList(*list, *tree);
        rebuildRows(*list, *tree);
        return tree;
    }
    if (auto* bar = dynamic_cast<controls::ProgressBar*>(&control)) {
        auto* progress = new QProgressBar(parentWidget);
        progress->setTextVisible(false);
        progress->setRange(bar->minimum(), bar->maximum());
        progress->setValue(bar->position());
        progress->setFocusPolicy(Qt::NoFocus);
        return progress;
    }
    if (auto* edit = dynamic_cast<controls::Edit*>(&control)) {
        auto* line = new QLineEdit(parentWidget);
        if (edit->maxLength != 0)
            line->setMaxLength(static_cast<int>(edit->maxLength));
        line->installEventFilter(this);
        connect(line, &QLineEdit::textEdited, this, [this, edit, line](const QString& text) {
            if (syncing_)
                return;
            const std::u16string typed = text.toStdU16String();
            const auto caret = static_cast<std::size_t>(line->cursorPosition());
            run([edit, typed, caret] { edit->userEdit(typed, caret); });
        });
        return line;
    }
    if (auto* button = dynamic_cast<controls::Button*>(&control)) {
        auto* push = new QPushButton(parentWidget);
        push->setAutoDefault(false);
        push->installEventFilter(this);
        connect(push, &QPushButton::clicked, this,
                [this, button] { run([button] { button->userClick(); }); });
        return push;
    }
    if (dynamic_cast<controls::GroupBox*>(&control)) {
        auto* group = new QGroupBox(parentWidget);
        group->setFocusPolicy(Qt::NoFocus);
        return group;
    }
    // Labels, and panels, whose caption stands in their middle.
    auto* label = new QLabel(parentWidget);
    label->setFocusPolicy(Qt::NoFocus);
    label->setMargin(0);
    if (dynamic_cast<controls::Panel*>(&control))
        label->setAlignment(Qt::AlignCenter);
    else
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void FormBinding::connectList(controls::ListView& list, QTreeWidget& tree)
{
    const int id = list.subscribeItems(
        [this, &list, &tree](controls::ListItem& item, controls::Change) { applyRow(list, tree, item); });
    itemSubscriptions_.emplace_back(&list, id);

    connect(&tree, &QTreeWidget::itemChanged, this, [this, &list, &tree](QTreeWidgetItem* row, int column) {
        if (syncing_ || column != 0)
            return;
        const int index = tree.indexOfTopLevelItem(row);
        if (index < 0 || static_cast<std::size_t>(index) >= list.itemCount())
            return;
        const bool ticked = row->checkState(0) == Qt::Checked;
        controls::ListItem& item = list.item(static_cast<std::size_t>(index));
        if (ticked != item.checked())
            run([&item, ticked] { item.setChecked(ticked); });
    });
    connect(&tree, &QTreeWidget::itemSelectionChanged, this, [this, &list, &tree] {
        if (syncing_)
            return;
        // Rows that lost the selection are told first, then those that gained it.
        for (bool selecting : {false, true}) {
            for (std::size_t i = 0;
                 i < list.itemCount() && i < static_cast<std::size_t>(tree.topLevelItemCount()); ++i) {
                const bool selected = tree.topLevelItem(static_cast<int>(i))->isSelected();
                controls::ListItem& item = list.item(i);
                if (selected == selecting && selected != item.selected())
                    run([&item, selected] { item.setSelected(selected); });
            }
        }
    });
    connect(&tree, &QTreeWidget::clicked, this, [this, &list](const QModelIndex&) {
        if (list.onClick)
            run([&list] { list.onClick(); });
    });
}

void FormBinding::rebuildRows(controls::ListView& list, QTreeWidget& tree)
{
    const controls::ScopedCount sync(syncing_);
    const auto& columns = list.columns();
    tree.clear();
    tree.setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const auto& column : columns)
        captions << toQString(column.caption);
    tree.setHeaderLabels(captions);
    for (std::size_t i = 0; i < columns.size(); ++i)
        tree.setColumnWidth(static_cast<int>(i),
                            columns[i].width < 0 ? kDefaultColumnWidth : columns[i].width);
    for (std::size_t i = 0; i < list.itemCount(); ++i) {
        auto* row = new QTreeWidgetItem(&tree);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
        applyRow(list, tree, list.item(i));
    }
}

void FormBinding::applyRow(controls::ListView& list, QTreeWidget& tree, controls::ListItem& item)
{
    const long index = list.indexOf(&item);
    if (index < 0 || index >= tree.topLevelItemCount())
        return;
    const controls::ScopedCount sync(syncing_);
    QTreeWidgetItem* row = tree.topLevelItem(static_cast<int>(index));
    row->setText(0, toQString(item.caption()));
    const auto& cells = item.subItems();
    for (int column = 1; column < tree.columnCount(); ++column) {
        const auto at = static_cast<std::size_t>(column - 1);
        row->setText(column, at < cells.size() ? toQString(cells[at]) : QString());
    }
    row->setCheckState(0, item.checked() ? Qt::Checked : Qt::Unchecked);
    row->setSelected(item.selected());
}

void FormBinding::apply(controls::Control& control, controls::Change change)
{
    QWidget* w = widget(control);
    if (!w)
        return;
    const controls::ScopedCount sync(syncing_);
    using controls::Change;
    switch (change) {
    case Change::Text:
        applyText(control, *w);
        break;
    case Change::Colour:
        applyColour(control, *w);
        break;
    case Change::Font:
        w->setFont(toQFont(control.font()));
        if (autoSized(control))
            w->adjustSize();
        break;
    case Change::Enabled:
        w->setEnabled(control.enabled());
        keepFocus();
        break;
    case Change::Visible:
        w->setVisible(control.visible());
        keepFocus();
        break;
    case Change::Geometry:
        applyGeometry(control, *w);
        break;
    case Change::Repaint:
        w->repaint();
        break;
    case Change::Items:
        if (auto* list = dynamic_cast<controls::ListView*>(&control))
            rebuildRows(*list, *static_cast<QTreeWidget*>(w));
        break;
    case Change::Range:
    case Change::Position:
        if (auto* bar = dynamic_cast<controls::ProgressBar*>(&control)) {
            auto* progress = static_cast<QProgressBar*>(w);
            progress->setRange(bar->minimum(), bar->maximum());
            progress->setValue(bar->position());
        }
        break;
    case Change::Caret:
        if (auto* edit = dynamic_cast<controls::Edit*>(&control))
            static_cast<QLineEdit*>(w)->setCursorPosition(static_cast<int>(edit->caret()));
        break;
    default:
        break;
    }
}

void FormBinding::applyForm(controls::Change change)
{
    if (!window_)
        return;
    const controls::ScopedCount sync(syncing_);
    using controls::Change;
    switch (change) {
    case Change::Text:
        window_->setWindowTitle(toQString(form_.text()));
        break;
    case Change::Visible:
        window_->setVisible(form_.visible());
        // Some window systems place a window only once it is shown: the form's place holds then.
        if (form_.visible() && window_->pos() != QPoint(form_.geometry().left, form_.geometry().top))
            window_->move(form_.geometry().left, form_.geometry().top);
        break;
    case Change::Geometry: {
        const controls::Rect& g = form_.geometry();
        if (window_->pos() != QPoint(g.left, g.top))
            window_->move(g.left, g.top);
        if (client_ && client_->size() != QSize(g.width, g.height))
            client_->setFixedSize(g.width, g.height);
        break;
    }
    case Change::Focus:
        keepFocus();
        break;
    case Change::Raise:
        window_->raise();
        break;
    case Change::Repaint:
        window_->repaint();
        break;
    default:
        break;
    }
}

void FormBinding::applyGeometry(controls::Control& control, QWidget& w)
{
    const controls::Rect& g = control.geometry();
    if (autoSized(control) || g.height == 0) {
        w.move(g.left, g.top);
        w.adjustSize();
        if (g.width != 0)
            w.resize(g.width, w.height());
        return;
    }
    w.setGeometry(g.left, g.top, g.width, g.height);
}

void FormBinding::applyText(controls::Control& control, QWidget& w)
{
    const QString text = toQString(control.text());
    if (auto* line = qobject_cast<QLineEdit*>(&w)) {
        if (line->text() != text)
            line->setText(text);
    } else if (auto* push = qobject_cast<QPushButton*>(&w)) {
        push->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(&w)) {
        group->setTitle(text);
    } else if (auto* label = qobject_cast<QLabel*>(&w)) {
        label->setText(text);
        if (autoSized(control))
            label->adjustSize();
    }
}

void FormBinding::applyColour(controls::Control& control, QWidget& w)
{
    QPalette palette = w.palette();
    const QColor colour = drawnTextColour(control.colour());
    if (qobject_cast<QPushButton*>(&w)) {
        // The caption's colour while the button can be pressed; a disabled button's caption is greyed
        // whatever its colour, so that while a command runs no button looks as if it could start one.
        palette.setColor(QPalette::Active, QPalette::ButtonText, colour);
        palette.setColor(QPalette::Inactive, QPalette::ButtonText, colour);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, toQColor(skin::kDisabledCaption));
    } else if (qobject_cast<QLineEdit*>(&w) || qobject_cast<QTreeWidget*>(&w)) {
        palette.setColor(QPalette::Text, colour);
    } else if (!qobject_cast<QProgressBar*>(&w)) {
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, colour);
    }
    w.setPalette(palette);
}

controls::Control* FormBinding::controlOf(const QObject* widget) const
{
    const auto it = controls_.find(widget);
    return it == controls_.end() ? nullptr : it->second;
}

bool FormBinding::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            run([this] { form_.setActive(true); });
            break;
        case QEvent::WindowDeactivate:
            run([this] { form_.setActive(false); });
            break;
        case QEvent::Move:
        case QEvent::Show:
            // The form's place follows the window's, so that placements relative to it hold. The
            // window system may settle the frame only after the event: read it once events are done.
            QTimer::singleShot(0, this, [this] { syncPlace(); });
            break;
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        return focusArrives(*static_cast<QWidget*>(watched), *static_cast<QFocusEvent*>(event));
    case QEvent::FocusOut:
        return focusLeaves(*static_cast<QWidget*>(watched));
    case QEvent::KeyPress:
        if (auto* push = qobject_cast<QPushButton*>(watched))
            return pressByKey(*push, *static_cast<QKeyEvent*>(event));
        return false;
    default:
        return false;
    }
}

bool FormBinding::focusArrives(QWidget& arriving, const QFocusEvent& event)
{
    const controls::Control* focused = form_.focusedControl();
    // A focus move while the binding writes into the widgets is the window system's answer to that
    // write (the focused widget was disabled or hidden), not the operator's. So is the focus that the
    // window system hands out as the window becomes active again, to the first widget that can take
    // it when the focused control cannot. Such a move is undone before the widget it reached is told:
    // a field that had been told would start its caret blinking although it has lost the focus again.
    if (syncing_ || (event.reason() == Qt::ActiveWindowFocusReason && focused)) {
        if (!focused || widget(*focused) == &arriving)
            return false;
        const controls::ScopedCount sync(syncing_);
        keepFocus();
        return true;
    }
    if (controls::Control* control = controlOf(&arriving); control && focused != control)
        run([this, control] { form_.focusControl(*control); });
    return false;
}

bool FormBinding::focusLeaves(QWidget& leaving)
{
    // A field drops its selection as it loses the focus; the form's focused field gets it back, with
    // its caret, when the binding gives it the focus back (see keepFocus).
    const controls::Control* focused = form_.focusedControl();
    auto* line = qobject_cast<QLineEdit*>(&leaving);
    if (!line || !focused || widget(*focused) != line)
        return false;
    // The selection's fixed end; the caret is its other end.
    int anchor = line->cursorPosition();
    if (line->hasSelectedText())
        anchor = anchor == line->selectionStart() ? line->selectionEnd() : line->selectionStart();
    kept_ = KeptPlace{line, line->text(), anchor, line->cursorPosition()};
    return false;
}

bool FormBinding::pressByKey(QPushButton& push, const QKeyEvent& event)
{
    // Return and Enter press a focused button, as Space does; a key held down presses it once.
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    if (!event.isAutoRepeat())
        push.click();
    return true;
}

void FormBinding::keepFocus()
{
    if (!window_)
        return;
    const controls::Control* focused = form_.focusedControl();
    QWidget* own = focused ? widget(*focused) : nullptr;
    if (!own)
        return;
    QWidget* holder = window_->focusWidget();
    if (focused->usable()) {
        if (holder != own) {
            own->setFocus(Qt::OtherFocusReason);
            restorePlace(*own);
        }
    } else if (holder) {
        // The window system has handed the focus on to the next control that could take it; that
        // control did not get it from the operator.
        holder->clearFocus();
    }
}

void FormBinding::restorePlace(QWidget& own)
{
    const std::optional<KeptPlace> place = std::exchange(kept_, std::nullopt);
    auto* line = qobject_cast<QLineEdit*>(&own);
    // A field that the program wrote meanwhile shows its caret where the write left it.
    if (!place || place->line != line || line->text() != place->text)
        return;
    line->setCursorPosition(place->anchor);
    line->cursorForward(true, place->caret - place->anchor);
}

void FormBinding::syncPlace()
{
    if (!window_ || syncing_)
        return;
    controls::Rect g = form_.geometry();
    const QPoint at = window_->pos();
    g.left = at.x();
    g.top = at.y();
    const controls::ScopedCount sync(syncing_);
    form_.setGeometry(g);
}

void FormBinding::run(const std::function<void()>& handler)
{
    if (dispatch_) {
        dispatch_(handler);
        return;
    }
    try {
        handler();
    } catch (...) {
        // Without a dispatcher there is no one to show the failure to; Qt must not see it.
    }
}

} // namespace tamvik::qt
