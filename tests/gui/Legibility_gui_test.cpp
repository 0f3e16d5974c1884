// Every text of the three windows reads at 4.5:1 or better against what is drawn behind it, measured
// on the rendered windows (an offscreen grab) in each state that shows it, and a focused button shows
// its focus by pixels that change by 3:1 or more. The contrast is the one of
// the web content accessibility guidelines: (L1 + 0.05) / (L2 + 0.05) of the relative luminances of
// the lighter and the darker colour. Inside a text's rectangle the background is the colour that most
// pixels have and the text's colour is that of the pixel that differs most from it, so the figures
// come from the picture alone, whatever palette, style sheet or style drew it.
#include "Skin.h"
#include "support/GuiWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTreeWidget>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

using namespace tamvik::test;

namespace {

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb colour)
{
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string rgb(QRgb colour)
{
    std::ostringstream out;
    out << "(" << qRed(colour) << ", " << qGreen(colour) << ", " << qBlue(colour) << ")";
    return out.str();
}

struct Seen {
    QRgb background = 0;
    QRgb text = 0;
    double ratio = 1;
    int inked = 0; // pixels with a channel 40 or more from the background's: there is a text at all
};

Seen measure(const QImage& picture, const QRect& area)
{
    Seen seen;
    const QRect inside = area & picture.rect();
    std::map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            most = count;
            seen.background = colour;
        }
    seen.text = seen.background;
    for (const auto& [colour, count] : counts) {
        const double ratio = contrast(colour, seen.background);
        if (ratio > seen.ratio) {
            seen.ratio = ratio;
            seen.text = colour;
        }
        const int apart = std::max({std::abs(qRed(colour) - qRed(seen.background)),
                                    std::abs(qGreen(colour) - qGreen(seen.background)),
                                    std::abs(qBlue(colour) - qBlue(seen.background))});
        if (apart >= 40)
            seen.inked += count;
    }
    return seen;
}

// A text and its rectangle in the picture's coordinates.
struct Text {
    std::string what;
    QRect area;
};

void expectReadable(const QImage& picture, const std::vector<Text>& texts)
{
    for (const Text& t : texts) {
        ASSERT_FALSE(t.area.isEmpty()) << t.what;
        const Seen seen = measure(picture, t.area);
        EXPECT_GE(seen.inked, 6) << t.what << ": no text drawn in its rectangle";
        EXPECT_GE(seen.ratio, 4.5) << t.what << ": text " << rgb(seen.text) << " on " << rgb(seen.background);
    }
}

QRect in(QWidget& top, QWidget& widget, const QRect& rect)
{
    return rect.translated(widget.mapTo(&top, QPoint(0, 0)));
}

QRect in(QWidget& top, QWidget& widget)
{
    return in(top, widget, widget.rect());
}

// The rectangle a centred one-line text takes in a widget, one pixel wider all round.
QRect centredText(QWidget& widget, const QString& text, const QRect& within)
{
    const QSize size = widget.fontMetrics().size(Qt::TextSingleLine, text);
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, within).adjusted(-1, -1, 1, 1);
}

QRect groupTitle(QGroupBox& group)
{
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.lineWidth = 1;
    option.textAlignment = group.alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
}

// The texts of the main window that every state shows: captions, address and time-out fields,
// buttons, menu, list header and the list's cells (the first without its tick box).
std::vector<Text> mainWindowTexts(GuiWindow& w)
{
    TTntForm1& f = w.form();
    QWidget& main = w.mainWindow();
    std::vector<Text> texts;
    auto& group = w.widget<QGroupBox>(f.TntGroupBox1);
    texts.push_back({"caption IP", in(main, group, groupTitle(group))});
    for (const controls::Control* caption :
         {&f.TntLabel2, &f.ProgressLabel, &f.ProgressValueLabel, &f.ProgressLabelps})
        texts.push_back({"caption " + caption->name(), in(main, w.label(*caption))});
    for (const controls::Control* field : {&f.Edit1, &f.Edit2, &f.Edit3, &f.Edit4, &f.EditTimeout}) {
        QLineEdit& edit = w.edit(*field);
        texts.push_back({"field " + field->name(), in(main, edit, edit.rect().adjusted(3, 3, -3, -3))});
    }
    for (const controls::Control* control : {&f.TntButton4, &f.Button1, &f.Button4, &f.TntButton3}) {
        QPushButton& button = w.button(*control);
        texts.push_back({"button " + button.text().toStdString(),
                         in(main, button, centredText(button, button.text(), button.rect()))});
    }
    QMenuBar* bar = static_cast<QMainWindow&>(main).menuBar();
    for (QAction* item : bar->actions())
        texts.push_back({"menu " + item->text().toStdString(),
                         in(main, *bar, bar->actionGeometry(item).adjusted(2, 2, -2, -2))});
    QTreeWidget& list = w.list();
    QHeaderView& header = *list.header();
    for (int column = 0; column < list.columnCount(); ++column) {
        const QRect section(header.sectionViewportPosition(column), 0, header.sectionSize(column),
                            header.height());
        texts.push_back({"list header " + list.headerItem()->text(column).toStdString(),
                         in(main, *header.viewport(), section.adjusted(3, 2, -3, -2))});
    }
    const int tickBox = list.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &list) + 10;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        for (int column = 0; column < list.columnCount(); ++column) {
            QTreeWidgetItem* item = list.topLevelItem(row);
            if (item->text(column).isEmpty())
                continue;
            const QRect cell = list.visualItemRect(item);
            const int left = column == 0 ? tickBox : 0;
            const QRect rect(header.sectionViewportPosition(column) + left, cell.top(),
                             header.sectionSize(column) - left, cell.height());
            texts.push_back({"list row " + std::to_string(row) + (item->isSelected() ? " (selected) " : " ") +
                                 item->text(column).toStdString(),
                             in(main, *list.viewport(), rect.adjusted(1, 0, -1, 0))});
        }
    return texts;
}

// Rows as a search lists them, the second ticked and selected. The selection is the list widget's
// alone: the form's select handler would look for the row's camera, which these rows have none of.
void fillList(GuiWindow& w)
{
    TTntForm1& f = w.form();
    const std::vector<std::vector<std::u16string>> rows = {
        {u"02-4B-56-00-01-10", u"10.1.0.10", u"VSK13B-ST", u"65200", u"45", u"12", u"success"},
        {u"02-4B-56-00-01-11", u"10.1.0.11", u"VSK20H-DN", u"65200", u"46", u"12", u"error"},
        {u"02-4B-56-00-01-12", u"10.1.0.12", u"VSK30H-ST", u"65310", u"51", u"14", u""},
    };
    for (const auto& cells : rows) {
        controls::ListItem& item = f.TntListView1.addItem();
        item.setCaption(cells[0]);
        item.setSubItems({cells.begin() + 1, cells.end()});
    }
    f.TntListView1.item(1).setChecked(true);
    const QSignalBlocker quiet(w.list());
    w.list().topLevelItem(1)->setSelected(true);
}

QImage picture(QWidget& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The meter itself, on pictures whose figures are known: black on white is 21:1, and the design's blue
// on the design's window colour about 1.2:1; the colour most pixels have is taken for the background
// and the pixel farthest from it for the text, whatever the edge pixels between them.
TEST(ContrastMeter, FindsTextAndBackgroundInThePicture)
{
    struct Case {
        QRgb background, text;
        double ratio;
    };
    for (const Case& c :
         {Case{qRgb(255, 255, 255), qRgb(0, 0, 0), 21.0}, Case{qRgb(51, 61, 96), qRgb(0, 0, 255), 1.236},
          Case{qRgb(0, 0, 0), qRgb(255, 0, 0), 5.252}}) {
        QImage image(30, 12, QImage::Format_RGB32);
        image.fill(c.background);
        for (int x = 3; x < 20; x += 3) {
            for (int y = 2; y < 10; ++y)
                image.setPixel(x, y, c.text);
            // An edge pixel half-way between the two.
            image.setPixel(x + 1, 5,
                           qRgb((qRed(c.text) + qRed(c.background)) / 2,
                                (qGreen(c.text) + qGreen(c.background)) / 2,
                                (qBlue(c.text) + qBlue(c.background)) / 2));
        }
        const Seen seen = measure(image, image.rect());
        EXPECT_EQ(seen.background, c.background | 0xff000000u);
        EXPECT_EQ(seen.text, c.text | 0xff000000u);
        EXPECT_NEAR(seen.ratio, c.ratio, 0.01) << rgb(c.text) << " on " << rgb(c.background);
        EXPECT_GE(seen.inked, 48);
    }
}

TEST(Legibility, EveryTextOfTheMainWindowReadsIdleInProgressAndOnError)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    QWidget& main = w.mainWindow();
    fillList(w);
    f.SetProgress(42);
    expectReadable(picture(main), mainWindowTexts(w));

    // A command's progress: the status line and the camera counter in blue.
    f.ShowStatus("Hardware update in progress. Time to completion is  9 min 20 sec", 0);
    f.SetCameraLabel(u"camera 2 of 3");
    std::vector<Text> texts = mainWindowTexts(w);
    texts.push_back({"status line in progress", in(main, w.label(f.StateLabel))});
    texts.push_back({"camera counter", in(main, w.label(f.TntLabel1))});
    expectReadable(picture(main), texts);

    // Errors: the status line in red, with and without the prefix, and what the octet fields say.
    for (const auto& show : std::vector<std::function<void()>>{
             [&] { f.ShowError("Camera in unknown state"); },
             [&] { f.ShowStatus("File incompatible with selected camera.", 1); },
             [&] { f.ShowErrorW(u"300 is not a valid entry. Please specify a value between 1 and 223"); }}) {
        show();
        const std::string shown = w.statusText().toStdString();
        expectReadable(picture(main), {{"status line on error: " + shown, in(main, w.label(f.StateLabel))}});
    }
}

TEST(Legibility, MenusWarningAndVersionWindowsRead)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    // An open menu, its first item highlighted as under the pointer.
    QMenu& options = *static_cast<QMainWindow&>(w.mainWindow()).menuBar()->actions().front()->menu();
    options.popup(w.mainWindow().mapToGlobal(QPoint(0, 20)));
    ASSERT_TRUE(waitFor([&] { return options.isVisible(); }, std::chrono::seconds(30)));
    options.setActiveAction(options.actions().front());
    std::vector<Text> items;
    for (QAction* item : options.actions())
        items.push_back({"menu item " + item->text().toStdString() +
                             (item == options.activeAction() ? " (highlighted)" : ""),
                         options.actionGeometry(item).adjusted(2, 2, -2, -2)});
    expectReadable(picture(options), items);
    options.hide();
    f.ShowWarning(
        "Disconnecting power to the camera during the update WILL result in permanent damage to the "
        "device.");
    QDialog& warning = w.windows().warningWindow();
    ASSERT_TRUE(warning.isVisible());
    auto& panel = *qobject_cast<QLabel*>(w.windows().warningBinding().widget(f.TntForm2.TntPanel1));
    expectReadable(picture(warning),
                   {{"warning", in(warning, panel, centredText(panel, panel.text(), panel.rect()))}});
    f.ShowWarning("");

    QDialog& version = w.windows().versionWindow();
    version.show();
    ASSERT_TRUE(waitFor([&] { return version.isVisible(); }, std::chrono::seconds(30)));
    std::vector<Text> texts;
    for (const controls::Label* label : {&f.FormVersion.TntLabel1, &f.FormVersion.Label1}) {
        auto& shown = *qobject_cast<QLabel*>(w.windows().versionBinding().widget(*label));
        const QSize size = shown.fontMetrics().size(Qt::TextSingleLine, shown.text());
        const QRect text =
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignHCenter | Qt::AlignBottom, size, shown.rect());
        texts.push_back({"version window " + shown.text().toStdString(),
                         in(version, shown, text.adjusted(-1, -1, 1, 1))});
    }
    expectReadable(picture(version), texts);
    version.hide();
}

// While a command runs the four buttons are disabled, and they look it: each button drawn disabled
// differs from the same button drawn enabled where its caption is, its disabled caption is the skin's
// greyed one, and that caption still reads on the button's face at 4.5:1 (the contrast of both states
// is printed). Enabled, the caption keeps the skin's colour.
TEST(Legibility, ADisabledButtonLooksDisabledAndItsCaptionStillReads)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    QWidget& main = w.mainWindow();
    const std::string greyed = tamvik::qt::toQColor(tamvik::qt::skin::kDisabledCaption).name().toStdString();
    for (const controls::Control* control : {&f.TntButton4, &f.Button1, &f.Button4, &f.TntButton3}) {
        QPushButton& button = w.button(*control);
        const std::string what = "button " + button.text().toStdString();
        const QRect caption = in(main, button, centredText(button, button.text(), button.rect()));
        f.EnableControls(true);
        const QImage enabled = picture(main);
        f.EnableControls(false);
        ASSERT_FALSE(button.isEnabled()) << what;
        const QImage disabled = picture(main);
        f.EnableControls(true);

        // Colours by their names, so that a failure shows them.
        const auto captionColour = [&](QPalette::ColorGroup group) {
            return button.palette().color(group, QPalette::ButtonText).name().toStdString();
        };
        const std::string skinned = tamvik::qt::drawnTextColour(control->colour()).name().toStdString();
        EXPECT_EQ(captionColour(QPalette::Active), skinned) << what;
        EXPECT_EQ(captionColour(QPalette::Inactive), skinned) << what;
        EXPECT_EQ(captionColour(QPalette::Disabled), greyed) << what;

        const Seen on = measure(enabled, caption);
        const Seen off = measure(disabled, caption);
        int differing = 0;
        for (int y = caption.top(); y <= caption.bottom(); ++y)
            for (int x = caption.left(); x <= caption.right(); ++x)
                differing += enabled.pixel(x, y) != disabled.pixel(x, y);
        EXPECT_NE(off.text, on.text) << what << ": caption " << rgb(on.text) << " in both states";
        EXPECT_GE(differing, on.inked / 2) << what << ": " << differing << " of the caption's pixels differ";
        EXPECT_GE(off.inked, 6) << what << ": no caption drawn while disabled";
        EXPECT_GE(off.ratio, 4.5) << what << ": disabled caption " << rgb(off.text) << " on "
                                  << rgb(off.background);
        std::printf("%s: enabled %s on %s %.2f:1, disabled %s on %s %.2f:1\n", what.c_str(),
                    rgb(on.text).c_str(), rgb(on.background).c_str(), on.ratio, rgb(off.text).c_str(),
                    rgb(off.background).c_str(), off.ratio);
    }

    // A button of another design colour keeps that colour, active window or not, and the greyed
    // caption while disabled.
    f.TntButton3.setColour(controls::kBlue);
    const QPalette& palette = w.button(f.TntButton3).palette();
    const std::string blue = tamvik::qt::drawnTextColour(controls::kBlue).name().toStdString();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::ButtonText).name().toStdString(), blue);
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::ButtonText).name().toStdString(), blue);
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText).name().toStdString(), greyed);
}

// A button that the Tab key gives the focus shows it as the focus appearance of the web content
// accessibility guidelines asks: the pixels that the focus changes stand at 3:1 or more against the
// same pixels without the focus, and there are at least as many of them as half the button's width.
// The caption still reads at 4.5:1 on the focused face. Without a mark of its own the style only tints
// the button's outline, which changes no pixel by 3:1.
TEST(Legibility, AButtonFocusedByTabShowsAFocusMarkAndItsCaptionStillReads)
{
    GuiWindow w;
    TTntForm1& f = w.form();
    for (const controls::Control* control : {&f.Button4, &f.TntButton3, &f.Button1, &f.TntButton4}) {
        QPushButton& button = w.button(*control);
        const std::string what = "button " + button.text().toStdString();
        // From the time-out field, Tab until the button is next: its picture without the focus is
        // taken at that moment.
        operatorClick(w.edit(f.EditTimeout));
        ASSERT_EQ(QApplication::focusWidget(), &w.edit(f.EditTimeout));
        QImage without;
        for (int presses = 0; presses < 30 && QApplication::focusWidget() != &button; ++presses) {
            without = picture(button);
            operatorKey(Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), &button) << what << " not reached by Tab";
        ASSERT_TRUE(waitFor([&] { return picture(button) != without; }, std::chrono::seconds(5)))
            << what << ": the focus changed nothing";
        const QImage with = picture(button);
        ASSERT_EQ(with.size(), without.size());

        int marked = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                marked += contrast(with.pixel(x, y), without.pixel(x, y)) >= 3.0;
        EXPECT_GE(marked, button.width() / 2) << what << ": " << marked << " pixels changed by 3:1 or more";

        const Seen caption = measure(with, centredText(button, button.text(), button.rect()));
        EXPECT_GE(caption.inked, 6) << what << ": no caption drawn while focused";
        EXPECT_GE(caption.ratio, 4.5)
            << what << ": focused caption " << rgb(caption.text) << " on " << rgb(caption.background);
        std::printf("%s focused: %d pixels changed by 3:1 or more (width %d), caption %.2f:1\n", what.c_str(),
                    marked, button.width(), caption.ratio);
    }
}
