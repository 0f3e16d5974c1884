// The hardware upgrade: a new logic image in at most two attempts of prepare, upload, start and wait.
#include "Unit1.h"

#include "GException.h"
#include "GIdTFTPClientUse.h"
#include "GMemoryStream.h"
#include "UpdateRegisters.h"
#include "UpgradeRules.h"
#include "controls/Text.h"

#include <array>

namespace {

// Capacity reserved for each attempt's image stream, which is freed when UploadHardware returns.
constexpr std::uint32_t kImageReserve = 12000000;
constexpr std::uint32_t kRetryPauseMs = 2000;
// For the first 30 s after the start nothing is asked of the camera; only the countdown runs.
constexpr std::uint32_t kQuietSeconds = 30;
// Polling stops 540 s after the start, counted from the same tick as the quiet time.
constexpr std::uint32_t kPollSeconds = 540;
// After an identification fails, 5 s pass before the next try.
constexpr std::uint32_t kBackOffSeconds = 5;
constexpr std::uint32_t kCountdownEverySeconds = 10;
constexpr std::uint32_t kWaitTurnMs = 100;

// The part may appear anywhere in the full path: "/files/quad/hwupdate.bin" counts as "quad" just
// as "/files/hwupdate_quad.bin" does.
bool pathHas(const std::string& path, const char* part)
{
    return path.find(part) != std::string::npos;
}

} // namespace

void TTntForm1::Button4Click()
{
    RunCommandFrame([this] {
        fileMode = FileMode::Hardware;
        const std::string path = SelectUpgradeFile();
        upgrade::refuseEmptyImageFile(path);
        MakeSureTypedCameraListed();
        // When UpgradeHardware throws after two failed attempts, this camera's row is not updated
        // and the remaining ticked cameras are skipped.
        ForEachTickedCamera([&](const Camera& camera) {
            UpgradeHardware(path);
            UpdateCameraRow(camera);
        });
    });
}

void TTntForm1::UpgradeHardware(const std::string& path)
{
    const Camera& camera = TurnCamera();
    int attempt = 1;
    bool ok = false;
    bool failed = false;
    try {
        // Only a wait that returns false leads to a second attempt; an exception in any step
        // leaves the loop at once. attempt goes 1→2 after a failed first try and 2→3 after a
        // failed second, which ends the loop.
        while (!CancelRequested() && !ok && attempt <= 2) {
            if (attempt == 2) {
                ShowError("First attempt failed. Retrying...");
                platform::clock().sleep(kRetryPauseMs);
            }
            PrepareHardwareUpgrade(path);
            UploadHardware(path);
            StartHardwareUpdate();
            ok = WaitHardwareUpdate(path);
            ++attempt;
        }
        // A cancelled upgrade leaves camera.result as it was.
        if (!CancelRequested()) {
            if (ok) {
                SetProgress(100);
                camera.result = "success";
                const KestroClientInherit1::Camera info = client.GetCamera();
                ShowStatus("Success! New hardware version is " + std::to_string(info.reg120) + "/" +
                               std::to_string(info.reg121),
                           0);
            } else {
                ShowErrorBox(
                    u"Two attempts to upgrade camera hardware have failed! The upgrade file might be "
                    u"corrupted. Please use an older version if available.");
                failed = true;
            }
        }
    } catch (const std::exception& e) {
        camera.result = "error";
        ShowStatus(e.what(), 1);
    } catch (const controls::Exception& e) {
        camera.result = "error";
        ShowStatus(e.Message(), 1);
    }
    // Cleared on every path that reaches here, so OnTftpWork stops counting.
    transferActive = 0;
    if (failed) {
        camera.result = "error";
        // Thrown after the catch blocks so that it reaches the command and stops the per-camera
        // loop.
        throw controls::Exception("corrupted file");
    }
}

bool TTntForm1::HardwareUpgradeSupported(const std::uint8_t* mac) const
{
    std::array<std::uint8_t, 6> bytes{};
    // mac must point to at least six readable bytes.
    std::copy_n(mac, bytes.size(), bytes.begin());
    return upgrade::hardwareUpgradeSupported(bytes);
}

void TTntForm1::PrepareHardwareUpgrade(const std::string& path)
{
    fileMode = FileMode::Hardware;
    client.SetHost(TurnAddress());
    if (!HardwareUpgradeSupported(IdentifyTurnCamera().mac))
        throw controls::Exception("Hardware upgrade not supported on this camera.");

    upgrade::checkHardwareBoard(path, upgrade::readBoard(client));
    if (upgrade::usesMicroblazeRules(path)) {
        upgrade::checkHardwareMicroblaze(path, client.Version(), client.Model());
    } else {
        upgrade::checkHardwareModel(path, client.GetCamera().modelCode, IdentifiedModelName());
    }

    // The order matters: clearLogicUpdateRegisters and setQuadMode write on whatever page is
    // current, so the update page is selected just before them.
    upgrade::clearUpdateScratch(client);
    upgrade::selectUpdatePage(client);
    upgrade::clearLogicUpdateRegisters(client);
    if (pathHas(path, "quad"))
        upgrade::setQuadMode(client, true);
}

void TTntForm1::UploadHardware(const std::string& path)
{
    GMemoryStream image;
    image.Reserve(kImageReserve);
    upgrade::loadImageFile(image, path);
    // Each attempt reads the file anew: one emptied since the command began is refused here.
    upgrade::refuseEmptyImage(image.GetSize(), path);
    uploadSize = image.GetSize();
    // The receive time-out stays at the TFTP client's default.
    const auto upload = MakeUploadClient();
    image.SetPosition(0);
    transferActive = 1;
    ShowStatus("Upload of new hardware configuration in progress.", 0);
    uploadSent = 0;
    upload->Put(image, "j_set");
}

void TTntForm1::StartHardwareUpdate()
{
    ShowWarning("Disconnecting power to the camera during the update WILL result in permanent damage to the "
                "device.");
    // A link dropped as the update starts is no failure: the wait finds out.
    upgrade::armUpdate(client, upgrade::UpdateTarget::Logic);
    // Progress stays at 99 until the wait ends.
    SetProgress(99);
}

bool TTntForm1::WaitHardwareUpdate(const std::string& path)
{
    platform::Clock& clock = platform::clock();
    const std::string base(upgrade::kHardwareUpdateBase);
    ShowStatus(base + " The update will take approximately 3~5 minutes.", 0);
    const std::uint32_t start = clock.tickCount();
    // Starting at the start tick makes the first countdown appear about 10 s in.
    std::uint32_t lastText = start;
    // One turn of a waiting loop: sleep, the countdown at most every 10 seconds, the pump.
    const auto turn = [&](std::string_view lead) {
        clock.sleep(kWaitTurnMs);
        if (upgrade::secondsSince(lastText) >= kCountdownEverySeconds) {
            ShowStatus(upgrade::countdownText(upgrade::secondsSince(start), lead), 0);
            lastText = clock.tickCount();
        }
        PumpMessages();
    };

    while (!CancelRequested() && upgrade::secondsSince(start) < kQuietSeconds)
        turn(upgrade::kCountdownLeadPhase1);

    bool ok = false;
    while (!CancelRequested() && upgrade::secondsSince(start) < kPollSeconds) {
        try {
            const Camera& camera = IdentifyTurnCamera();
            upgrade::selectUpdatePage(client);
            // Quad mode is switched off on the update page before the result is read.
            if (pathHas(path, "quad"))
                upgrade::setQuadMode(client, false);
            camera.SetInfo(client.GetCamera());
            ok = upgrade::updateSucceeded(client);
            // The first answering camera ends the wait, whatever its result bit.
            break;
        } catch (const GIdException&) {
            const std::uint32_t retryStart = clock.tickCount();
            while (!CancelRequested() && upgrade::secondsSince(retryStart) < kBackOffSeconds)
                turn(upgrade::kCountdownLeadPhase2);
        }
    }
    // Clears the power warning shown when the update started.
    ShowWarning("");
    return ok;
}
