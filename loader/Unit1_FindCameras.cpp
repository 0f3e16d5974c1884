// Find Cameras: phantom addresses, discovery, identification of every answering camera, the list.
#include "Unit1.h"

#include "GException.h"
#include "GUtil.h"

namespace {

// Each discovered address is identified at most this many times.
constexpr int kIdentifyAttempts = 3;

// Stages of the search, shown in its error texts.
constexpr unsigned kStageDiscovery = 0x00;
// Stages are printed with %04X in the error texts, so a failure during identification shows
// id=0020.
constexpr unsigned kStageSetHost = 0x10;
constexpr unsigned kStageIdentify = 0x20;
constexpr unsigned kStageList = 0x30;

} // namespace

void TTntForm1::TntButton4Click()
{
    RunCommandFrame([this] {
        phantomIps.Update();
        FindCameras();
    });
}

void TTntForm1::FindCameras()
{
    // The client's host is restored after the search, whether it succeeded or failed.
    const std::string saved = client.GetHost();
    // currentCamera pointed into the set being emptied, so it is nulled with it.
    cameras.clear();
    currentCamera = nullptr;

    unsigned stage = kStageDiscovery;
    std::uint32_t count = 0;
    try {
        count = setCamera.Find(1, static_cast<std::uint32_t>(ReadTimeoutField(5)));
        for (const KestroAddrInherit& address : setCamera.Cameras()) {
            // A GIdException fails only this attempt: it is shown and the next attempt follows.
            // After the third failure the address is left unlisted, while other exception types
            // end the whole search.
            for (int attempt = 1; attempt <= kIdentifyAttempts; ++attempt) {
                try {
                    stage = kStageSetHost;
                    client.SetHost(address.IpText());
                    stage = kStageIdentify;
                    client.UpdateCamera();
                    stage = kStageList;
                    cameras.insert(Camera(address, client));
                    break;
                } catch (const GIdException& e) {
                    ShowError(e.what());
                }
            }
        }
    } catch (const GIdException& e) {
        ShowError(formatText("[FindCameras] exception %s, id=%04X", e.what(), stage));
    } catch (const controls::Exception& e) {
        const std::string text =
            formatText("[FindCameras] Exception %s, id=%04X", e.Message().c_str(), stage);
        ShowError(text + ", trace " + client.trace);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }

    client.SetHost(saved);
    FillCameraList();
    // count is what discovery returned, not the number of cameras listed, so addresses that all
    // failed identification still avoid this message.
    if (count == 0)
        ShowError("no cameras found, please make sure camera is reachable and Windows firewall is off");
}
