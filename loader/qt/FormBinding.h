// Mirrors one form of the control layer into real Qt widgets and carries the operator's gestures back.
//
// The binding builds one widget per control (a label for a Label, a line edit for an Edit, a tree
// widget with check boxes for a ListView, ...), keeps it in step with every state change the control
// reports, and turns the widgets' signals (typing, clicks, ticks, selection, focus, activation) into
// the controls' own operations, so the loader's handlers run exactly as they do headless. The form's
// own top-level widget and its client area are the caller's; the binding fills the client area.
#pragma once

#include "controls/Control.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QFocusEvent;
class QKeyEvent;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace tamvik::qt {

// Runs an event handler of the loader as the event loop would: exceptions that leave it go to the
// application's exception display. Nothing may leave it into Qt.
using Dispatch = std::function<void(const std::function<void()>& handler)>;

QFont toQFont(const controls::Font& font);
QColor toQColor(controls::Colour colour);

class FormBinding : public QObject {
    Q_OBJECT
public:
    // `window` is the form's top-level widget, `client` its client area (may be the same widget).
    FormBinding(controls::Form& form, QWidget& window, QWidget& client, Dispatch dispatch);
    ~FormBinding() override;
    FormBinding(const FormBinding&) = delete;
    FormBinding& operator=(const FormBinding&) = delete;

    controls::Form& form() const { return form_; }
    QWidget& window() const { return *window_; }
    // The widget that shows the control; null for the form itself or an unknown control.
    QWidget* widget(const controls::Control& control) const;
    // Keyboard (Tab) order of the controls, first to last.
    void setTabOrder(const std::vector<const controls::Control*>& order);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Bound {
        controls::Control* control;
        QPointer<QWidget> widget;
        int subscription;
    };

    void build(controls::Control& control, QWidget* parentWidget);
    QWidget* makeWidget(controls::Control& control, QWidget* parentWidget);
    void connectList(controls::ListView& list, QTreeWidget& tree);
    void apply(controls::Control& control, controls::Change change);
    void applyForm(controls::Change change);
    void applyGeometry(controls::Control& control, QWidget& widget);
    void applyText(controls::Control& control, QWidget& widget);
    void applyColour(controls::Control& control, QWidget& widget);
    void rebuildRows(controls::ListView& list, QTreeWidget& tree);
    void applyRow(controls::ListView& list, QTreeWidget& tree, controls::ListItem& item);
    // The focus rule of the window. The form's focused control is the one whose widget has the
    // focus; the operator moves it (a click, the Tab key) and the form follows. While that control
    // cannot take the focus (it is disabled or hidden, as the octet fields and the buttons are while a
    // command runs), it keeps it all the same: no widget of the window has the focus then, and the
    // control's widget gets it back as soon as it can take it, a field with the caret and selection it
    // had. The window system's own move off a disabled or hidden widget therefore never reaches the
    // form, and no group box is entered by it: after a command the focus is where the command found
    // it. Nor does it reach the widget it went to, which would show a caret of its own.
    void keepFocus();
    // The focus events of the bound widgets; true when the widget is not to see the event.
    bool focusArrives(QWidget& arriving, const QFocusEvent& event);
    bool focusLeaves(QWidget& leaving);
    // Return and Enter on a focused button.
    bool pressByKey(QPushButton& push, const QKeyEvent& event);
    // Gives the field that gets the focus back from keepFocus the caret and selection it had when it
    // lost the focus, unless its text changed meanwhile.
    void restorePlace(QWidget& own);
    void syncPlace();
    controls::Control* controlOf(const QObject* widget) const;
    void run(const std::function<void()>& handler);

    controls::Form& form_;
    QPointer<QWidget> window_;
    QPointer<QWidget> client_;
    Dispatch dispatch_;
    int formSubscription_ = 0;
    std::vector<Bound> bound_;
    std::map<const controls::Control*, QWidget*> widgets_;
    std::map<const QObject*, controls::Control*> controls_;
    std::vector<std::pair<controls::ListView*, int>> itemSubscriptions_;
    // Set while the binding writes into widgets, so that their signals are not taken as the
    // operator's gestures.
    int syncing_ = 0;
    // The caret and selection of the form's focused field as it last lost the focus.
    struct KeptPlace {
        QPointer<QLineEdit> line;
        QString text;
        int anchor;
        int caret;
    };
    std::optional<KeptPlace> kept_;
};

} // namespace tamvik::qt
