// The window against emulated cameras in a namespace of the test's own: Find Cameras fills the list
// (and the window is pictured), a firmware upgrade through the real file dialog shows its progress and
// result while close requests are answered, the Close button's clean end removes the phantom
// addresses and saves the typed address, and typed addresses saved from the menu work on the cameras
// that the window shows ticked.
#include "support/CamsimLab.h"
#include "support/Files.h"
#include "support/GuiWindow.h"
#include "support/netns.h"

#include "controls/Text.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>
#include <set>

using namespace std::chrono_literals;
using namespace tamvik::test;

namespace {

// Three cameras whose MACs run against their addresses, one on the older register protocol.
const char* kCameras = R"(
[emulator]
retransmit_ms = 500

[defaults]
firmware = 65200
upgrade_ms = 1000

[camera]
ip = 10.97.0.10
mac = 02:4b:56:00:07:30
model = 1300
proc = 45
net = 12

[camera]
ip = 10.97.0.11
mac = 02:4b:56:00:07:20
model = 1605
day_night = 1
proc = 46
net = 12

[camera]
ip = 10.97.0.12
mac = 02:4b:56:00:07:10
model = 1300
protocol = older
firmware = 65150
proc = 30
net = 9
)";

const std::vector<std::string> kRows = {
    "[ ] 02-4B-56-00-07-10 | 10.97.0.12 | VSK13B-ST | 65150 | 30 | 9 | ",
    "[ ] 02-4B-56-00-07-20 | 10.97.0.11 | VSK20H-DN | 65200 | 46 | 12 | ",
    "[ ] 02-4B-56-00-07-30 | 10.97.0.10 | VSK13B-ST | 65200 | 45 | 12 | ",
};

// Counts the paint events a widget gets while a condition holds.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget& widget, std::function<bool()> when) : when_(std::move(when))
    {
        widget.installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && when_())
            ++count;
        return false;
    }

private:
    std::function<bool()> when_;
};

void findCameras(GuiWindow& w)
{
    clickAt(w.button(w.form().TntButton4));
    ASSERT_FALSE(w.form().Busy());
}

} // namespace

TEST(WindowLab, FindCamerasListsEveryCameraAndThePictureIsSaved)
{
    TAMVIK_REQUIRE_NETNS();
    CamsimLab lab(kCameras);
    GuiWindow w;
    findCameras(w);
    EXPECT_EQ(w.shownRows(), kRows) << lab.log();
    EXPECT_EQ(w.statusText(), QString());

    // The picture is for people; the cells above were read from the widgets.
    pause(100ms);
    const std::filesystem::path folder = std::filesystem::path(TAMVIK_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    const QString file = QString::fromStdString((folder / "main-window-after-find-cameras.png").string());
    const QPixmap picture = w.mainWindow().grab();
    ASSERT_TRUE(picture.save(file, "PNG"));
    EXPECT_EQ(picture.size(), w.mainWindow().size());
    EXPECT_GT(std::filesystem::file_size(file.toStdString()), 1000u);

    // A click on a row selects and ticks it and puts its address into the octet fields.
    QTreeWidget& list = w.list();
    const QRect second = list.visualItemRect(list.topLevelItem(1));
    clickAt(*list.viewport(), second.center() + QPoint(60, 0));
    EXPECT_EQ(w.shownRows()[1].substr(0, 4), "[x] ");
    EXPECT_EQ(w.shownRows()[0].substr(0, 4), "[ ] ");
    EXPECT_EQ(w.edit(w.form().Edit1).text() + u'.' + w.edit(w.form().Edit2).text() + u'.' +
                  w.edit(w.form().Edit3).text() + u'.' + w.edit(w.form().Edit4).text(),
              QStringLiteral("10.97.0.11"));
}

TEST(WindowLab, FirmwareUpgradeShowsProgressAndResultWhileCloseRequestsAreAnswered)
{
    TAMVIK_REQUIRE_NETNS();
    CamsimLab lab(kCameras);
    GuiWindow w;
    TTntForm1& f = w.form();
    findCameras(w);
    ASSERT_EQ(w.shownRows().size(), 3u) << lab.log();

    // Only the camera at 10.97.0.10 is ticked.
    QTreeWidget& list = w.list();
    clickAt(*list.viewport(), list.visualItemRect(list.topLevelItem(2)).center() + QPoint(60, 0));
    ASSERT_EQ(f.CountCheckedCameras(), 1u);

    const TempFolder folder("tamvik-gui-fw");
    const std::filesystem::path image = folder / "fwupdate_gui.mb";
    {
        std::ofstream out(image, std::ios::binary);
        for (int i = 0; i < 600000; ++i)
            out.put(static_cast<char>(i * 7));
    }
    auto dialog = answerNextFileDialog(QString::fromStdString(image.string()));

    // Every question box is answered No; what it showed and whether the command still ran is kept.
    std::vector<SeenBox> questions;
    const QPointer<QTimer> answering = whenModal([&](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        if (box && box->isVisible()) {
            questions.push_back({true, box->windowTitle(), box->text(), f.Busy()});
            box->button(QMessageBox::No)->click();
        }
        return false;
    });

    // A close request is posted once during the upload and once during the verification wait.
    QProgressBar& bar = w.widget<QProgressBar>(f.ProgressBar);
    std::vector<int> uploadValues;
    bool closedInUpload = false, closedInWait = false;
    QObject::connect(&bar, &QProgressBar::valueChanged, &bar, [&](int value) {
        const QString status = w.statusText();
        if (status == QStringLiteral("Firmware upgrade in progress.")) {
            uploadValues.push_back(value);
            if (!closedInUpload && value >= 20) {
                closedInUpload = true;
                QCoreApplication::postEvent(&w.mainWindow(), new QCloseEvent);
                // The menu stays enabled, but no second command starts while one runs.
                w.windows().findCamerasAction->trigger();
            }
        } else if (status == QStringLiteral("Verifying firmware upgrade.") && !closedInWait) {
            closedInWait = true;
            QCoreApplication::postEvent(&w.mainWindow(), new QCloseEvent);
        }
    });

    // The bar is painted while the upload runs, not only once the command returns.
    PaintCounter paints(bar,
                        [&] { return w.statusText() == QStringLiteral("Firmware upgrade in progress."); });
    clickAt(w.button(f.Button1));
    // The answers refer to this test's objects: no later box may reach them.
    stopAnswering(answering);
    EXPECT_FALSE(f.Busy());

    EXPECT_TRUE(dialog->seen);
    EXPECT_EQ(dialog->selectedFilter, QStringLiteral("Firmware files (*.txt)(*.mb)"));
    ASSERT_EQ(questions.size(), 2u) << "each close request was handled while the work ran";
    for (const SeenBox& q : questions) {
        EXPECT_EQ(q.title, QStringLiteral("Close - ") + w.mainWindow().windowTitle());
        EXPECT_EQ(q.text, QStringLiteral("Are you sure ?"));
        EXPECT_TRUE(q.busy);
    }
    EXPECT_EQ(f.cancel, 0);
    EXPECT_EQ(w.exits, 0);

    // The bar moved through values between its ends while the image went out.
    const auto between =
        std::count_if(uploadValues.begin(), uploadValues.end(), [](int v) { return v > 0 && v < 100; });
    EXPECT_GE(between, 10) << "progress during the upload";
    EXPECT_GE(paints.count, 10);
    EXPECT_EQ(bar.value(), 100);
    EXPECT_EQ(w.statusText(), QStringLiteral("Firmware upgrade successful"));
    EXPECT_EQ(w.shownRows()[2], "[x] 02-4B-56-00-07-30 | 10.97.0.10 | VSK13B-ST | 65200 | 45 | 12 | success");
    EXPECT_EQ(w.label(f.TntLabel1).text(), QStringLiteral("camera 1 of 1"));
}

TEST(WindowLab, CloseButtonRemovesPhantomAddressesAndSavesTheAddress)
{
    TAMVIK_REQUIRE_NETNS();
    CamsimLab lab(kCameras);
    // A second adapter in the veth's network: the search gives the adapters phantom addresses.
    ASSERT_EQ(runShell("ip link add gwd0 type veth peer name gwd1 && ip addr add 10.97.0.50/24 dev gwd0 && "
                       "ip link set gwd0 up && ip link set gwd1 up"),
              0);
    GuiWindow w;
    findCameras(w);
    EXPECT_EQ(w.shownRows(), kRows);
    const std::string during = captureShell("ip -4 -o addr show");
    EXPECT_NE(during.find("1.1.1."), std::string::npos) << during;

    clickAt(*w.list().viewport(), w.list().visualItemRect(w.list().topLevelItem(0)).center() + QPoint(60, 0));
    clickAt(w.button(w.form().TntButton3));
    EXPECT_EQ(w.quits, 1);
    w.closeCleanly();

    const std::string after = captureShell("ip -4 -o addr show");
    EXPECT_EQ(after.find("1.1.1."), std::string::npos) << after;
    EXPECT_NE(readFile(w.settingsFile()).find("last_ip=10.97.0.12\r\n"), std::string::npos);
    runShell("ip link delete gwd0");
}

namespace {

// The current folder, where state files land, for as long as it lives.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(saved_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// The addresses that the state files in the folder were saved from, one per file.
std::multiset<std::string> savedAddresses(const std::filesystem::path& folder)
{
    std::multiset<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".dat")
            out.insert(
                entry.path().filename().string().substr(0, entry.path().filename().string().find('#')));
    return out;
}

// The addresses of the rows shown ticked.
std::multiset<std::string> shownTicked(GuiWindow& w)
{
    std::multiset<std::string> out;
    for (const std::string& row : w.shownRows())
        if (row.rfind("[x] ", 0) == 0) {
            const std::size_t ip = row.find(" | ") + 3;
            out.insert(row.substr(ip, row.find(" | ", ip) - ip));
        }
    return out;
}

} // namespace

// An operator types addresses into the octet fields and saves the cameras' states from the menu, without
// Find Cameras: the typed camera is listed, ticked alone and saved, then a second one. The save
// disables the octet fields while it runs, and the window system moves the focus off them meanwhile.
// Then a click into the fourth field, the address of the first camera (a listed one, which adds
// nothing and ticks nothing) and another save: it works on the cameras ticked as the window shows them
// when it starts, and where the focus was visibly outside the octet fields before the click, the click
// moved it into them and so cleared every tick: that save works on no camera and writes no file. The
// last step runs twice: with the focus where the save left it (back in the fourth field), and after a
// click into the time-out field.
TEST(WindowLab, TypedAddressesSavedFromTheMenuWorkOnTheCamerasShownTicked)
{
    TAMVIK_REQUIRE_NETNS();
    CamsimLab lab(kCameras);
    const TempFolder folder("tamvik-gui-focus");
    const InFolder here(folder);
    GuiWindow w;
    TTntForm1& f = w.form();
    const auto type = [&](controls::Edit& field, const char* text) {
        operatorClick(w.edit(field));
        operatorKey(Qt::Key_A, Qt::ControlModifier);
        operatorType(QString::fromUtf8(text));
    };
    const auto save = [&] {
        w.windows().saveStateAction->trigger();
        EXPECT_FALSE(f.Busy());
        EXPECT_EQ(w.statusText(), QStringLiteral("completed")) << lab.log();
    };

    type(f.Edit1, "10");
    type(f.Edit2, "97");
    type(f.Edit3, "0");
    type(f.Edit4, "12");
    save();
    EXPECT_EQ(w.shownRows(), (std::vector<std::string>{"[x]" + kRows[0].substr(3)}));
    EXPECT_EQ(savedAddresses(folder), (std::multiset<std::string>{"10.97.0.12"}));

    type(f.Edit4, "11");
    save();
    EXPECT_EQ(shownTicked(w), (std::multiset<std::string>{"10.97.0.11"}));
    EXPECT_EQ(w.shownRows().size(), 2u);
    EXPECT_EQ(savedAddresses(folder), (std::multiset<std::string>{"10.97.0.11", "10.97.0.12"}));

    for (const bool viaTimeout : {false, true}) {
        SCOPED_TRACE(viaTimeout ? "after a click into the time-out field" : "with the focus the save left");
        if (viaTimeout)
            operatorClick(w.edit(f.EditTimeout));
        QWidget* const focus = QApplication::focusWidget();
        const bool inside =
            focus && focus->parentWidget() == w.windows().mainBinding().widget(f.TntGroupBox1);
        // A command gives the focus back to the control that had it as the command started.
        if (!viaTimeout) {
            EXPECT_EQ(focus, &w.edit(f.Edit4));
        }
        type(f.Edit4, "12");
        const std::multiset<std::string> ticked = shownTicked(w);
        const std::multiset<std::string> before = savedAddresses(folder);
        save();
        std::multiset<std::string> written = savedAddresses(folder);
        for (const std::string& earlier : before)
            written.erase(written.find(earlier));
        if (!inside) {
            EXPECT_TRUE(ticked.empty()) << "the focus was outside the octet fields, yet " << ticked.size()
                                        << " cameras stayed ticked";
        }
        EXPECT_EQ(written, ticked);
    }
}
