// The firmware upgrade: file choice, hex images, upload under "j_set", start and verification.
#include "Unit1.h"

#include "GException.h"
#include "GIdTFTPClientUse.h"
#include "GMemoryStream.h"
#include "GUtil.h"
#include "HexImage.h"
#include "UpdateRegisters.h"
#include "UpgradeRules.h"
#include "controls/Text.h"

#include <filesystem>

namespace {

// Capacity reserved up front for the one image stream that every ticked camera's firmware upload
// reuses; raw files are loaded into it and hex bytes are copied into it later.
constexpr std::uint32_t kImageReserve = 204800;
// 69 is the standard TFTP port, used by both the firmware and the hardware uploads through
// MakeUploadClient.
constexpr std::uint16_t kUploadPort = 69;
constexpr std::uint32_t kUploadBlockSize = 1450;
// The fallback passed to ReadTimeoutField for the firmware upload's time-out; the hardware upload
// sets no time-out at all.
constexpr std::int32_t kDefaultUploadTimeout = 500;
constexpr std::uint32_t kVerifySeconds = 60;
constexpr std::uint32_t kVerifyTurnMs = 500;
// With 500 ms turns, ten skipped turns and an identification on the eleventh, the camera is asked
// about every 5.5 s, up to ten times within the 60 s.
constexpr int kTurnsBetweenIdentifications = 10;

} // namespace

// Each button runs its handler through HandleEvent; the lambdas hold a plain pointer to the form,
// so they rely on the form outliving its buttons.
TTntForm1::PerCameraBindings::PerCameraBindings(TTntForm1& form)
{
    TTntForm1* f = &form;
    form.Button1.onClick = [f] { f->HandleEvent([f] { f->Button1Click(); }); };
    form.Button4.onClick = [f] { f->HandleEvent([f] { f->Button4Click(); }); };
    form.TntButton2.onClick = [f] { f->HandleEvent([f] { f->TntButton2Click(); }); };
    form.Clear.onClick = [f] { f->HandleEvent([f] { f->ClearClick(); }); };
}

void TTntForm1::Button1Click()
{
    EnableControls(false);
    GMemoryStream image;
    image.Reserve(kImageReserve);
    std::vector<std::uint8_t> hexBytes;
    // The error id tells how far the command got: 0x10 while the file is chosen and read, 0x20
    // while the typed camera is listed, 0x30 once a camera's upgrade has begun.
    std::uint32_t stepId = 0x10;
    fileMode = FileMode::Firmware;
    try {
        const std::string path = SelectUpgradeFile();
        // A raw image goes straight into the stream; a hex file is decoded into hexBytes and
        // written into the stream only in UploadFirmware, once per camera.
        const bool raw = upgrade::isRawImagePath(path);
        if (raw) {
            upgrade::loadImageFile(image, path);
            // uploadSize is the total that OnTftpWork turns into a percentage.
            uploadSize = image.GetSize();
        } else {
            hexBytes = ReadHexByteFile(path);
            uploadSize = static_cast<std::uint32_t>(hexBytes.size());
        }
        upgrade::refuseEmptyImage(uploadSize, path);
        stepId = 0x20;
        MakeSureTypedCameraListed();
        // Exceptions of types not caught inside UpgradeFirmware end the whole loop here, so the
        // remaining cameras are skipped.
        ForEachTickedCamera([&](const Camera&) {
            stepId = 0x30;
            UpgradeFirmware(hexBytes, image, path, raw);
        });
    } catch (const std::exception& e) {
        ShowError(formatText("<B1> exception %s, id=%04X", e.what(), stepId));
    } catch (const controls::Exception& e) {
        ShowError(formatText("<B1> Exception %s, id=%04X", e.Message().c_str(), stepId));
    }
    EnableControls(true);
}

// The filter is set only for Firmware and Hardware; any other mode keeps the dialog's last filter.
// A cancelled dialog throws, which ends the calling command.
std::string TTntForm1::SelectUpgradeFile()
{
    if (fileMode == FileMode::Firmware)
        OpenDialog1.filter = u"Firmware files (*.txt)(*.mb)|*.txt; *.mb|All files (*.*)|*.*";
    else if (fileMode == FileMode::Hardware)
        OpenDialog1.filter = u"Hardware files (*.bin)|*.bin|All files (*.*)|*.*";
    OpenDialog1.filterIndex = 1;
    if (!dialogs().openFile(OpenDialog1))
        throw controls::Exception("canceled");
    const std::string path = controls::toUtf8(OpenDialog1.fileName);
    // Only the file name is checked, not its directory: "/x/fwupdate_1.mb" passes in Firmware
    // mode, "/fwupdate/a.mb" does not.
    if (!CheckFilePrefix(std::filesystem::path(path).filename().string()))
        throw controls::Exception("Incorrect file");
    return path;
}

bool TTntForm1::CheckFilePrefix(const std::string& name) const
{
    switch (fileMode) {
    case FileMode::Firmware:
        return upgrade::hasNamePrefix(name, "fwupdate");
    case FileMode::Hardware:
        return upgrade::hasNamePrefix(name, "hwupdate");
    default:
        // Modes without a required prefix, such as State, accept any name.
        return true;
    }
}

std::vector<std::uint8_t> TTntForm1::ReadHexByteFile(const std::string& path)
{
    return upgrade::readHexBytes(path);
}

std::unique_ptr<GIdTFTPClientUse<TTntForm1>> TTntForm1::MakeUploadClient()
{
    auto upload = std::make_unique<GIdTFTPClientUse<TTntForm1>>(this);
    upload->SetOnWork(&TTntForm1::OnTftpWork);
    // TurnAddress throws when no camera is being worked on, so an upload client can only be made
    // inside ForEachTickedCamera.
    upload->SetHost(TurnAddress());
    upload->SetBlockSize(kUploadBlockSize);
    upload->SetPort(kUploadPort);
    return upload;
}

void TTntForm1::OnTftpWork(std::uint8_t direction, std::uint32_t, std::uint32_t bytes)
{
    // Only put-direction work counts, only while a transfer is marked active, and a zero size
    // never reaches the percentage.
    if (transferActive != 1 || uploadSize == 0 || direction != GIdTFTPClient::kPut)
        return;
    // Bytes add up across callbacks; uploadSent is reset before each Put so every camera starts at
    // 0%.
    uploadSent += bytes;
    SetProgress(static_cast<std::int32_t>(upgrade::uploadPercent(uploadSent, uploadSize)));
    repaint();
    // Pumping messages here lets the window repaint and take clicks while the upload runs.
    PumpMessages();
}

void TTntForm1::UpgradeFirmware(const std::vector<std::uint8_t>& hexBytes, GStream& image,
                                const std::string& path, bool raw)
{
    // The tracker shows the failing step: 0x0000 prepare, 0x0100/0x0200 raw or hex upload set-up,
    // 0x0110/0x0210 during Put, 0x0300/0x0310 start, 0x0400/0x0410 verification.
    std::uint32_t tracker = 0x0000;
    const Camera& camera = TurnCamera();
    try {
        PrepareFirmwareUpgrade(path, raw);
        // The upload client lives until the camera's upgrade ends.
        const auto uploadClient = UploadFirmware(hexBytes, image, raw, tracker);
        StartFirmwareUpdate(tracker);
        if (VerifyFirmwareUpgrade(tracker)) {
            SetProgress(100);
            ShowStatus("Firmware upgrade successful", 0);
            camera.result = "success";
        } else {
            ShowError("Camera in unknown state");
            camera.result = "error";
        }
    } catch (const GException& e) {
        ShowStatus(formatText("[UpgradeFirmware] GException %s, tracker 0x%04X", e.what(), tracker), 1);
        camera.result = "error";
    } catch (const controls::Exception& e) {
        ShowStatus(formatText("[UpgradeFirmware] Exception %s, tracker 0x%04X, tftp 0x%04X",
                              e.Message().c_str(), tracker, 0u),
                   1);
        camera.result = "error";
    }
    // Reached after success, after an unknown state and after either caught exception; other
    // exception types skip the result and the row update.
    UpdateCameraRow(camera);
}

void TTntForm1::PrepareFirmwareUpgrade(const std::string& path, bool raw)
{
    ShowStatus("Preparing firmware upgrade.", 0);
    fileMode = FileMode::Firmware;
    client.SetHost(TurnAddress());
    IdentifyTurnCamera();
    // The result register is zeroed before anything is sent, so a success bit read during
    // verification comes after this point.
    upgrade::clearUpdateResult(client);

    // Raw images are checked against the camera's version and model, hex images against its model
    // code and display name.
    if (raw) {
        upgrade::checkRawFirmware(path, client.Version(), client.Model());
    } else {
        upgrade::checkHexFirmware(path, client.GetCamera().modelCode, IdentifiedModelName());
    }
    upgrade::clearUpdateScratch(client);
}

std::unique_ptr<GIdTFTPClientUse<TTntForm1>>
TTntForm1::UploadFirmware(const std::vector<std::uint8_t>& hexBytes, GStream& image, bool raw,
                          std::uint32_t& tracker)
{
    ShowStatus("Firmware upgrade in progress.", 0);
    if (raw) {
        tracker = 0x0100;
    } else {
        tracker = 0x0200;
        // The same stream is rewritten for each camera; SetSize trims it to exactly the hex
        // length, so a stream holding 1000 bytes keeps 1000.
        image.SetPosition(0);
        image.Write(hexBytes.data(), static_cast<std::uint32_t>(hexBytes.size()));
        image.SetSize(static_cast<std::uint32_t>(hexBytes.size()));
    }

    auto uploadClient = MakeUploadClient();
    uploadClient->SetTimeout(ReadTimeoutField(kDefaultUploadTimeout));
    image.SetPosition(0);
    // Marks the transfer active so OnTftpWork starts counting.
    transferActive = 1;
    tracker = raw ? 0x0110 : 0x0210;
    uploadSent = 0;
    uploadClient->Put(image, "j_set");
    return uploadClient;
}

void TTntForm1::StartFirmwareUpdate(std::uint32_t& tracker)
{
    tracker = 0x0300;
    try {
        // armUpdate returns false only when the start write throws a GException; that is reported
        // and the upgrade goes on to verification.
        if (!upgrade::armUpdate(client, upgrade::UpdateTarget::Firmware, [&] { tracker = 0x0310; }))
            ShowDiagnostic("GException captured in UpgradeFirmware()");
    } catch (const std::exception&) {
        // A failure of the start write other than a dropped link is noted before it ends the
        // command; a failure of the key write is not.
        if (tracker == 0x0310)
            ShowDiagnostic("std::exception captured in UpgradeFirmware()");
        throw;
    }
}

bool TTntForm1::VerifyFirmwareUpgrade(std::uint32_t& tracker)
{
    tracker = 0x0400;
    ShowStatus("Verifying firmware upgrade.", 0);
    SetProgress(0);
    const std::uint32_t start = platform::clock().tickCount();
    bool ok = false;
    int pass = 0;
    // Ends on cancel, on the 60 s limit, or after the first identification that answers.
    while (!CancelRequested() && !ok && upgrade::secondsSince(start) < kVerifySeconds) {
        platform::clock().sleep(kVerifyTurnMs);
        SetProgress(upgrade::verificationProgress(upgrade::secondsSince(start)));
        PumpMessages();
        if (pass < kTurnsBetweenIdentifications) {
            ++pass;
            continue;
        }
        pass = 0;
        try {
            tracker = 0x0410;
            IdentifyTurnCamera().SetInfo(client.GetCamera());
            upgrade::selectUpdatePage(client);
            // The first camera that answers decides: the loop breaks whether or not the success
            // bit is set.
            ok = upgrade::updateSucceeded(client);
            break;
        } catch (const GIdException&) {
            // Still away: try again on a later turn.
        }
    }
    return ok;
}
