// What the end-to-end tests of the per-camera commands share: a lab of emulated cameras, a headless
// window on a virtual clock, a log of every status text and image files in a private folder.
#pragma once

#include "Clock.h"
#include "controls/Text.h"
#include "support/CameraLab.h"
#include "support/HeadlessForm.h"
#include "support/netns.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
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
    explicit CommandRig(const camsim::Config& config, unsigned clientTimeoutMs = 500)
        : lab(config), form(HeadlessForm::Network::Host), scope(clock)
    {
        form->Start();
        form->client.SetTimeout(clientTimeoutMs);
        form->client.SetTransferTimeout(clientTimeoutMs);
        std::string pattern = (std::filesystem::temp_directory_path() / "tamvik-images-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder for the images");
        folder = pattern;
        form->StateLabel.subscribe([this](controls::Control& label, controls::Change change) {
            if (change != controls::Change::Text || label.text().empty())
                return;
            statuses.push_back({utf8(label.text()), label.colour(), clock.tickCount()});
        });
    }
    ~CommandRig()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    TTntForm1& f() { return *form; }
    camsim::Emulator& emu() { return lab.emulator(); }

    // Lists the cameras 10.98.0.<host> by their typed addresses, then ticks every row.
    void listAndTick(const std::vector<std::uint8_t>& hosts)
    {
        for (std::uint8_t host : hosts) {
            f().WriteIpOctets({10, 98, 0, host});
            f().MakeSureTypedCameraListed();
        }
        for (const auto& row : f().TntListView1.items())
            row->setChecked(true);
        statuses.clear();
    }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // The next open-file dialog chooses path (nothing: cancelled).
    void choose(const std::string& path) { form.dialogs.files.push_back(controls::fromSystem(path)); }

    // Result cells of the rows, in list order.
    std::vector<std::string> results()
    {
        std::vector<std::string> out;
        for (const auto& item : f().TntListView1.items())
            out.push_back(utf8(item->subItems().back()));
        return out;
    }

    std::vector<std::string> statusTexts() const
    {
        std::vector<std::string> out;
        for (const auto& s : statuses)
            out.push_back(s.text);
        return out;
    }

    bool shown(const std::string& text) const
    {
        for (const auto& s : statuses)
            if (s.text == text)
                return true;
        return false;
    }

    // Names of the requests a camera received, in order, that begin with one of the prefixes.
    std::vector<std::string> requests(std::size_t camera, const std::vector<std::string>& prefixes)
    {
        std::vector<std::string> out;
        for (const auto& r : emu().requests(camera))
            for (const auto& p : prefixes)
                if (r.fileName.rfind(p, 0) == 0) {
                    out.push_back(r.fileName);
                    break;
                }
        return out;
    }

    CameraLab lab;
    HeadlessForm form;
    platform::VirtualClock clock;
    platform::ScopedClock scope;
    std::filesystem::path folder;
    std::vector<StatusEntry> statuses;
};

// Ticks the row of 10.98.0.<host> alone.
inline void tickOnly(TTntForm1& f, std::uint8_t host)
{
    for (const auto& row : f.TntListView1.items())
        row->setChecked(utf8(row->subItems()[0]) == "10.98.0." + std::to_string(host));
}

// A rule that leaves the next count requests beginning with match unanswered (-1: every one).
inline camsim::FaultRule silentRule(const std::string& match, int count = -1)
{
    camsim::FaultRule rule;
    rule.match = match;
    rule.count = count;
    rule.silent = true;
    return rule;
}

// A camera of the lab that comes back from an update at once.
inline camsim::CameraConfig quickCamera(std::uint8_t host, std::uint16_t model)
{
    camsim::CameraConfig c = CameraLab::camera(host, model);
    c.upgradeMs = 0;
    return c;
}

// A camera of the lab that never comes back from an update.
inline camsim::CameraConfig awayCamera(std::uint8_t host)
{
    camsim::CameraConfig c = CameraLab::camera(host, cmSXGA);
    c.upgradeMs = camsim::kNeverBack;
    return c;
}

inline std::string patternBytes(std::size_t n, unsigned seed)
{
    std::string bytes(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

} // namespace tamvik::test
