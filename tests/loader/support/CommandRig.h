// What the end-to-end tests of the per-camera commands share: a lab of emulated cameras, a headless
// window on a virtual clock, a log of every status text and image files in a private folder.
#pragma once

#include "Clock.h"
#include "controls/Text.h"
#include "support/CameraLab.h"
#include "support/Files.h"
#include "support/HeadlessForm.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tamvik::test {

// One status line change: its text, colour and the virtual time it was shown at.
struct StatusEntry {
    std::string text;
    controls::Colour colour;
    std::uint32_t tick;
};

class CommandRig {
public:
    explicit CommandRig(const camsim::Config& config, unsigned clientTimeoutMs = 500);

    TTntForm1& f() { return *form; }
    camsim::Emulator& emu() { return lab.emulator(); }

    // Lists the cameras 10.98.0.<host> by their typed addresses, then ticks every row. Forgets the
    // statuses and labels shown so far.
    void listAndTick(const std::vector<std::uint8_t>& hosts);
    // Writes a file of the folder (its folders made as needed); its path.
    std::string write(const std::string& name, const std::string& bytes);
    // The next open-file dialog chooses path (nothing: cancelled).
    void choose(const std::string& path) { form.dialogs.files.push_back(controls::fromSystem(path)); }

    // Result cells of the rows, in list order.
    std::vector<std::string> results();
    std::vector<std::string> statusTexts() const;
    bool shown(const std::string& text) const;
    // Names of the requests a camera received, in order, that begin with one of the prefixes.
    std::vector<std::string> requests(std::size_t camera, const std::vector<std::string>& prefixes);
    // At the first pump from now on at which when() holds, the operator does what action does, once.
    void atPump(
        std::function<void()> action, std::function<bool()> when = [] { return true; });
    // At the first pump from now on at which when() holds, the operator clicks the row of
    // 10.98.0.<host> (that row alone selected, then the list's click), and the click is checked to
    // have ticked the row. The octet fields then show the first ticked camera's address: the clicked
    // one's unless a camera before it in MAC order is ticked too. Counted in rowClicks.
    void clickRowAtPump(
        std::uint8_t host, std::function<bool()> when = [] { return true; });
    int rowClicks = 0;

    CameraLab lab;
    HeadlessForm form;
    platform::VirtualClock clock;
    platform::ScopedClock scope;
    const TempFolder folder{"tamvik-images"}; // the image files; the state commands' files too
    std::vector<StatusEntry> statuses;
    std::vector<std::string> labels; // every text of the camera label, in order
};

// Ticks the row of 10.98.0.<host> alone.
void tickOnly(TTntForm1& f, std::uint8_t host);

// The row of 10.98.0.<host>.
controls::ListItem& rowOf(TTntForm1& f, std::uint8_t host);

// A rule that leaves the next count requests beginning with match unanswered (-1: every one).
camsim::FaultRule silentRule(const std::string& match, int count = -1);

// A camera of the lab that comes back from an update at once.
camsim::CameraConfig quickCamera(std::uint8_t host, std::uint16_t model);

// A camera of the lab that never comes back from an update.
camsim::CameraConfig awayCamera(std::uint8_t host);

// The bytes of an image file: a repeatable pattern that holds every byte value, line ends included.
std::string imageBytes(std::size_t n, unsigned seed);

} // namespace tamvik::test
