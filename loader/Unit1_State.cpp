// Register state files: saving every ticked camera's registers, loading one file into one camera,
// and the dump of the register map from the "Values" group.
#include "Unit1.h"

#include "AppData.h"
#include "GException.h"
#include "StateFile.h"
#include "controls/Text.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr int kAccessTries = 3;
constexpr std::uint32_t kProgressEvery = 16;

// The nearest whole percentage of count in total, halves up.
std::int32_t roundedPercent(std::uint32_t count, std::uint32_t total)
{
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(count) * 200u + total) / (2u * total));
}

} // namespace

TTntForm1::Existing::Existing()
{
    for (std::uint32_t page = 0; page <= 2; ++page)
        pages[page] = {0, 31};
    for (std::uint32_t page = 3; page <= 6; ++page)
        pages[page] = {0, 255};
}

TTntForm1::Existing::~Existing() = default;

std::pair<std::uint32_t, std::uint32_t> TTntForm1::Existing::Range(std::uint32_t page) const
{
    const auto it = pages.find(page);
    if (it == pages.end())
        throw GException("page not found");
    return it->second;
}

std::string TTntForm1::TimestampText(const platform::LocalTime& time)
{
    return statefile::timestampText(time);
}

void TTntForm1::SaveState()
{
    RunCommandFrame([this] {
        fileMode = FileMode::State;
        MakeSureTypedCameraListed();
        ForEachTickedCamera([&](const Camera&) { SaveCameraState(); });
        ShowStatus("completed", 0);
    });
}

void TTntForm1::SaveCameraState()
{
    const std::string ip = TurnAddress();
    const std::string name = statefile::fileName(ip, platform::clock().localTime());
    // A file already there (a save within the same millisecond, or a clock set back) is another
    // save's and stays as it is: this save then fails like any file that cannot be created.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(name, error)))
        throw controls::Exception("error creating file");
    // The file is written under a temporary name and named only once complete: a save that fails
    // part way (a camera that stops answering, a full disk) leaves nothing that a Load would take
    // for the camera's whole state.
    platform::FileUnderTemporaryName file(name, 0666);
    if (!file.Made())
        throw controls::Exception("error creating file");
    LinkTurnCamera();

    std::uint32_t total = 0;
    for (const auto& [page, bounds] : existing.Pages()) {
        SelectRegisterPage(page);
        const auto [first, last] = existing.Range(page);
        total += last - first + 1;
    }

    std::string text;
    std::uint32_t count = 0;
    for (const auto& [page, bounds] : existing.Pages()) {
        SelectRegisterPage(page);
        for (std::uint32_t reg = bounds.first; reg <= bounds.second; ++reg) {
            const std::uint32_t value = ReadRegister(reg);
            registerMap[page][reg] = value;
            text += statefile::line(page, reg, value);
            ++count;
            if (count % kProgressEvery == 0) {
                SetProgress(roundedPercent(count, total));
                repaint();
                PumpMessages();
            }
        }
    }
    if (!file.Write(text) || !file.Complete(platform::FileUnderTemporaryName::Existing::Keep))
        throw controls::Exception("output file - bad state");
    SetProgress(100);
}

void TTntForm1::LinkTurnCamera()
{
    const Camera& camera = TurnCamera();
    client.SetHost(camera.IpText());
    client.SetLink(camera.link);
}

void TTntForm1::SelectRegisterPage(std::uint32_t page)
{
    for (int attempt = 1;; ++attempt) {
        try {
            client.RegisterSet(127, static_cast<std::int32_t>(page));
            return;
        } catch (const GIdException&) {
            if (attempt == kAccessTries)
                throw GException("failed accessing camera registers");
        }
    }
}

std::uint32_t TTntForm1::ReadRegister(std::uint32_t reg)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return client.RegisterGet(static_cast<std::uint8_t>(reg));
        } catch (const GIdException&) {
            if (attempt == kAccessTries)
                throw GException("failed accessing camera registers");
        }
    }
}

void TTntForm1::LoadState()
{
    RunCommandFrame([this] {
        // The dialog keeps the filter it had last, and any file name is accepted.
        fileMode = FileMode::State;
        ReadStateFile(SelectUpgradeFile());
        MakeSureTypedCameraListed();
        if (CountCheckedCameras() > 1)
            throw controls::Exception("only single camera for this operation");
        ForEachTickedCamera([&](const Camera&) { WriteRegisters(); });
        ShowStatus("completed", 0);
    });
}

void TTntForm1::ReadStateFile(const std::string& path)
{
    statefile::read(path, registerMap);
}

void TTntForm1::WriteRegisters()
{
    LinkTurnCamera();
    std::uint32_t total = 0;
    for (const auto& [page, registers] : registerMap)
        total += static_cast<std::uint32_t>(registers.size());

    std::uint32_t count = 0;
    for (const auto& [page, registers] : registerMap) {
        for (const auto& [reg, value] : registers) {
            client.SetPage(static_cast<std::int32_t>(page));
            // 112 and 126 start an update, 113 belongs to it: a state load never writes them.
            if (reg != 112 && reg != 113 && reg != 126)
                client.RegisterSet(static_cast<std::uint8_t>(reg), static_cast<std::int32_t>(value));
            ++count;
            if (count % kProgressEvery == 0) {
                SetProgress(roundedPercent(count, total));
                repaint();
                PumpMessages();
            }
        }
    }
    SetProgress(100);
}

void TTntForm1::TntButton2Click()
{
    TntButton2.setEnabled(false);
    ShowInfo("processing");
    const std::string path = ForceVideoApplicationDir() + "registers.dat";
    std::ofstream out(path, std::ios::out | std::ios::app);
    if (!out) {
        ShowError("Can't open file: " + path);
    } else {
        statefile::writeDump(out, registerMap);
        out.flush();
        if (!out)
            ShowError("Unkown error");
        else
            ShowInfo("saved to file: " + path);
    }
    TntButton2.setEnabled(true);
}

void TTntForm1::ClearClick()
{
    Memo.setText(u"");
}
