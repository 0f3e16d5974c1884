// The README's picture of the window is the one that the demo draws: scripts/demo's own drawing path
// (the demo's lab, a private X server, tamvik-shot) is run and its picture compared with
// docs/tamvik-window.png pixel by pixel. Only a text caret may tell them apart, as the picture may
// be taken in either phase of its blink.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/Files.h"
#include "support/netns.h"

namespace tamvik::test {
namespace {

const std::filesystem::path kSource = TAMVIK_SOURCE_DIR;
const std::filesystem::path kBuild = TAMVIK_BINARY_DIR;

// A caret: one line of at most two pixels across, no taller than a field's text.
constexpr int kCaretWidth = 2;
constexpr int kCaretHeight = 20;

struct Difference {
    int pixels = 0;
    QRect box; // the smallest rectangle that holds every differing pixel
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
            if (left.pixel(x, y) != right.pixel(x, y)) {
                ++d.pixels;
                d.box |= QRect(x, y, 1, 1);
            }
    return d;
}

TEST(DemoPicture, TheReadmesPictureIsTheOneThatTheDemoDraws)
{
    TAMVIK_REQUIRE_NETNS();
    TempFolder folder("tamvik-demo-picture");
    const std::filesystem::path home = folder / "home";
    std::filesystem::create_directories(home);
    const std::filesystem::path drawn = folder / "tamvik-window.png";
    // A home of its own: no address typed in an earlier run shows in the octet fields.
    std::ostringstream command;
    command << "cd " << folder.path() << " && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=" << home << ' '
            << kSource / "scripts/lab"
            << " --camsim " << kBuild / "tools/camsim/camsim"
            << " --config " << kSource / "tools/camsim/configs/demo.conf"
            << " -- " << kSource / "scripts/demo"
            << " --xvfb-shot " << drawn << ' ' << kBuild / "loader/qt/tamvik-shot"
            << " >" << folder / "demo.log"
            << " 2>&1";
    ASSERT_EQ(runShell(command.str()), 0) << readFile(folder / "demo.log");

    const QImage picture(QString::fromStdString((kSource / "docs/tamvik-window.png").string()));
    const QImage demo(QString::fromStdString(drawn.string()));
    ASSERT_FALSE(picture.isNull());
    ASSERT_FALSE(demo.isNull()) << readFile(folder / "demo.log");
    // Where they differ, the demo's picture is kept beside the test's log for the next README.
    const std::filesystem::path kept = kBuild / "Testing" / "tamvik-window.png";
    const auto keep = [&] {
        std::filesystem::create_directories(kept.parent_path());
        std::filesystem::copy_file(drawn, kept, std::filesystem::copy_options::overwrite_existing);
        return "the demo draws " + kept.string() + "; docs/tamvik-window.png is the README's picture";
    };
    ASSERT_EQ(demo.size(), picture.size()) << keep();
    const Difference d = compare(demo, picture);
    EXPECT_TRUE(d.pixels == 0 || (d.box.width() <= kCaretWidth && d.box.height() <= kCaretHeight))
        << d.pixels << " pixels differ, within x " << d.box.left() << " to " << d.box.right() << ", y "
        << d.box.top() << " to " << d.box.bottom() << "; " << keep();
}

} // namespace
} // namespace tamvik::test
