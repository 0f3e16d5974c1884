// The window against emulated cameras in a namespace of the test's own: Find Cameras fills the list
// (and the window is pictured), a firmware upgrade through the real file dialog shows its progress and
// result while close requests are answered, and the Close button's clean end removes the phantom
// addresses and saves the typed address.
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
