// The windows' skin: surfaces behind the texts, the captions' colour, the selection colour.
#include "Skin.h"

#include "FormBinding.h"
#include "Unit1.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tamvik::qt {
namespace {

double linearChannel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour)
{
    return 0.2126 * linearChannel(colour.red()) + 0.7152 * linearChannel(colour.green()) +
           0.0722 * linearChannel(colour.blue());
}

// Contrast ratio of two colours by their relative luminances, from 1 (equal) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Of the two surfaces, the one a text of this colour reads better on.
QColor surfaceFor(const QColor& text)
{
    const QColor header = toQColor(skin::kHeader);
    const QColor night = toQColor(skin::kNight);
    return contrastRatio(text, header) >= contrastRatio(text, night) ? header : night;
}

// The application's style for the main window: the focus frame over every push button that has the
// focus, and no Alt navigation of the menu bar's own. That marks the first menu without opening it
// (in this style without showing it), and after Escape from an open menu, and gives the menu bar the
// keys meanwhile; Alt is MenuKeys' (TamvikWindows.h), and Escape leaves the menu.
class MainWindowStyle : public QProxyStyle {
public:
    MainWindowStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_PushButton || !(option->state & State_HasFocus))
            return;
        // Every other pixel of a one-pixel frame, in the caption's colour: the checker pattern keeps
        // the dots apart along each side whatever the side's length.
        const QRect frame = option->rect.adjusted(skin::kFocusFrameInset, skin::kFocusFrameInset,
                                                  -skin::kFocusFrameInset, -skin::kFocusFrameInset);
        const QBrush dots(option->palette.color(QPalette::ButtonText), Qt::Dense4Pattern);
        painter->save();
        painter->setBrushOrigin(0, 0);
        painter->fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), dots);
        painter->fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), dots);
        painter->fillRect(QRect(frame.left(), frame.top() + 1, 1, frame.height() - 2), dots);
        painter->fillRect(QRect(frame.right(), frame.top() + 1, 1, frame.height() - 2), dots);
        painter->restore();
    }
};

} // namespace

void styleMainWindow(QMainWindow& window)
{
    auto* style = new MainWindowStyle;
    style->setParent(&window);
    for (QPushButton* button : window.findChildren<QPushButton*>())
        button->setStyle(style);
    window.menuBar()->setStyle(style);
}

QColor drawnTextColour(controls::Colour design)
{
    return toQColor(design == controls::kGrey ? skin::kCaption : design);
}

void fillSurface(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// The status line's strip: shown behind a text that does not read on the header, in the surface it
// reads on; hidden while the line is empty.
struct MainWindowSkin::Strip {
    controls::Label& status;
    QPointer<QWidget> band;
    int subscription = 0;

    void follow(controls::Change change)
    {
        if (!band)
            return;
        using controls::Change;
        if (change == Change::Text || change == Change::Colour) {
            const QColor surface = surfaceFor(toQColor(status.colour()));
            const bool shown = !status.text().empty() && surface != toQColor(skin::kHeader);
            if (shown)
                fillSurface(*band, surface);
            band->setVisible(shown);
        } else if (change == Change::Repaint && band->parentWidget()) {
            // The line is repainted at once while a command runs; so is the strip around it, shown
            // or just hidden.
            band->parentWidget()->repaint(band->geometry());
        }
    }
};

MainWindowSkin::MainWindowSkin(TTntForm1& form, FormBinding& binding)
{
    // Selected rows, selected text and the highlighted menu item: white on a deep blue, in every
    // window of the program (the platform's lighter blue gives white 3.7:1).
    QPalette application = QApplication::palette();
    application.setColor(QPalette::Highlight, toQColor(skin::kSelection));
    application.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(application);

    if (auto* window = qobject_cast<QMainWindow*>(&binding.window()))
        styleMainWindow(*window);

    QWidget* surface = binding.widget(form.MainPanel);
    QWidget* status = binding.widget(form.StateLabel);
    QWidget* row = binding.widget(form.TntPanel1);
    if (!surface || !status || !row)
        return;

    // The header spans the client area's width and ends a little above the camera list.
    const int width = form.geometry().width;
    auto* header = new QWidget(surface);
    header->setGeometry(0, 0, width, form.TntListView1.geometry().top - 4);
    fillSurface(*header, toQColor(skin::kHeader));
    // The controls of the row draw their frames and faces as on a light window.
    QPalette light = row->palette();
    light.setColor(QPalette::Window, toQColor(skin::kHeader));
    row->setPalette(light);

    const controls::Rect& line = form.StateLabel.geometry();
    auto* band = new QWidget(surface);
    band->setGeometry(0, line.top - 4, width, line.height + 8);
    band->setVisible(false);
    band->lower();
    header->lower();

    strip_ = std::make_unique<Strip>(Strip{form.StateLabel, band});
    strip_->subscription = form.StateLabel.subscribe(
        [strip = strip_.get()](controls::Control&, controls::Change change) { strip->follow(change); });
    strip_->follow(controls::Change::Colour);
}

MainWindowSkin::~MainWindowSkin()
{
    if (strip_)
        strip_->status.unsubscribe(strip_->subscription);
}

} // namespace tamvik::qt
