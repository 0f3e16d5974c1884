// What the end-to-end tests of the per-camera commands share.
#include "support/CommandRig.h"

#include "support/Packets.h"

#include <stdexcept>

namespace tamvik::test {

namespace {

bool rowIsOf(const controls::ListItem& row, std::uint8_t host)
{
    return utf8(row.subItems()[0]) == "10.98.0." + std::to_string(host);
}

} // namespace

CommandRig::CommandRig(const camsim::Config& config, unsigned clientTimeoutMs)
    : lab(config), form(HeadlessForm::Network::Host), scope(clock)
{
    form->Start();
    // The command and the transfer time-outs both take clientTimeoutMs, 500 ms by default.
    form->client.SetTimeout(clientTimeoutMs);
    form->client.SetTransferTimeout(clientTimeoutMs);
    form->StateLabel.subscribe([this](controls::Control& label, controls::Change change) {
        // Emptying the status line is not logged, so statuses holds only shown messages, each with
        // its colour and virtual tick.
        if (change != controls::Change::Text || label.text().empty())
            return;
        statuses.push_back({utf8(label.text()), label.colour(), clock.tickCount()});
    });
    form->TntLabel1.subscribe([this](controls::Control& label, controls::Change change) {
        // Every text change of the camera label is logged, including empty ones.
        if (change == controls::Change::Text)
            labels.push_back(utf8(label.text()));
    });
}

void CommandRig::listAndTick(const std::vector<std::uint8_t>& hosts)
{
    for (std::uint8_t host : hosts) {
        // Each host is typed into the octet fields and then listed from them.
        f().WriteIpOctets({10, 98, 0, host});
        f().MakeSureTypedCameraListed();
    }
    for (const auto& row : f().TntListView1.items())
        row->setChecked(true);
    // The logs are emptied only after the rows are ticked, so tests see only what follows.
    statuses.clear();
    labels.clear();
}

std::string CommandRig::write(const std::string& name, const std::string& bytes)
{
    return folder.write(name, bytes).string();
}

std::vector<std::string> CommandRig::results()
{
    std::vector<std::string> out;
    for (const auto& item : f().TntListView1.items())
        out.push_back(utf8(item->subItems().back()));
    return out;
}

std::vector<std::string> CommandRig::statusTexts() const
{
    std::vector<std::string> out;
    for (const auto& s : statuses)
        out.push_back(s.text);
    return out;
}

bool CommandRig::shown(const std::string& text) const
{
    for (const auto& s : statuses)
        if (s.text == text)
            return true;
    return false;
}

std::vector<std::string> CommandRig::requests(std::size_t camera, const std::vector<std::string>& prefixes)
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

void CommandRig::atPump(std::function<void()> action, std::function<bool()> when)
{
    form.pump.setHook([action = std::move(action), when = std::move(when), done = false]() mutable {
        // The hook runs on every pump, but the done flag lets the action run only once, at the
        // first pump where when() holds.
        if (done || !when())
            return;
        done = true;
        action();
    });
}

void CommandRig::clickRowAtPump(std::uint8_t host, std::function<bool()> when)
{
    atPump(
        [this, host] {
            f().TntListView1.userSelect(rowOf(f(), host));
            ++rowClicks;
            // Checks that the click ticked the clicked row.
            EXPECT_TRUE(rowOf(f(), host).checked());
        },
        std::move(when));
}

void tickOnly(TTntForm1& f, std::uint8_t host)
{
    for (const auto& row : f.TntListView1.items())
        row->setChecked(rowIsOf(*row, host));
}

controls::ListItem& rowOf(TTntForm1& f, std::uint8_t host)
{
    for (const auto& row : f.TntListView1.items())
        if (rowIsOf(*row, host))
            return *row;
    // An unknown host fails the test with the address it looked for.
    throw std::runtime_error("no row of 10.98.0." + std::to_string(host));
}

camsim::FaultRule silentRule(const std::string& match, int count)
{
    camsim::FaultRule rule;
    rule.match = match;
    rule.count = count;
    // Silent means the matching requests get no answer. The count, where -1 means every request,
    // is left to the emulator.
    rule.silent = true;
    return rule;
}

camsim::CameraConfig quickCamera(std::uint8_t host, std::uint16_t model)
{
    camsim::CameraConfig c = CameraLab::camera(host, model);
    // An upgrade delay of 0 makes the camera come back from an update at once.
    c.upgradeMs = 0;
    return c;
}

camsim::CameraConfig awayCamera(std::uint8_t host)
{
    camsim::CameraConfig c = CameraLab::camera(host, cmSXGA);
    c.upgradeMs = camsim::kNeverBack;
    return c;
}

std::string imageBytes(std::size_t n, unsigned seed)
{
    // The pattern keeps its line-end bytes, so the file holds every byte value.
    const Bytes bytes = patternBytes(n, seed, LineEnds::Kept);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace tamvik::test
