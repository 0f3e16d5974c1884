// The typed address: listing the camera at the octet fields' address, and the per-camera loop.
#include "Unit1.h"

#include "Clock.h"
#include "GException.h"
#include "GMemoryStream.h"
#include "Networkutil.h"
#include "controls/Text.h"

#include <vector>

namespace {

constexpr int kIdentifyAttempts = 5;
constexpr std::uint32_t kIdentifyPauseMs = 100;

bool isMultiSensor(std::uint32_t model)
{
    return model == cmMULTI || model == cmMULTI_ALT || model == cmMULTI_H264 || model == cmMULTI_ALT_H264;
}

} // namespace

bool TTntForm1::IsCameraListed(const std::string& ipText) const
{
    for (const Camera& camera : cameras)
        if (camera.IpText() == ipText)
            return true;
    return false;
}

void TTntForm1::AddCameraByIp(const IpOctets& octets)
{
    const std::string saved = client.GetHost();
    GMemoryStream picture;
    try {
        const std::string text = IpText(octets);
        DeleteArpEntries(text);
        client.SetHost(text);

        for (int attempt = 1;; ++attempt) {
            try {
                client.UpdateCamera();
                break;
            } catch (const GIdException&) {
                if (attempt == kIdentifyAttempts)
                    throw;
                platform::clock().sleep(kIdentifyPauseMs);
            }
        }

        client.SetImageStream(&picture);
        std::int32_t iframe = 1;
        if (!isMultiSensor(client.Model()))
            client.SetHeaderRegime(imHALF);
        client.ImageDefault(0, 1, &iframe);

        KestroAddr address;
        std::copy_n(client.TrailerMac(), 6, address.mac);
        std::copy(octets.begin(), octets.end(), address.ip);
        const auto [listed, added] = cameras.insert(Camera(address, client));
        FillCameraList();
        TntListView1SelectItem(*listed->row, true);
        client.SetImageStream(nullptr);
    } catch (...) {
        client.SetImageStream(nullptr);
        client.SetHost(saved);
        throw;
    }
    client.SetHost(saved);
}

void TTntForm1::Button5Click()
{
    try {
        const IpOctets octets = GetIpOctets();
        if (!IsCameraListed(IpText(octets)))
            AddCameraByIp(octets);
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (const controls::Exception& e) {
        ShowError(e.Message());
    }
}

void TTntForm1::MakeSureTypedCameraListed()
{
    const IpOctets octets = GetIpOctets();
    if (!IsCameraListed(IpText(octets)))
        AddCameraByIp(octets);
}

void TTntForm1::ForEachTickedCamera(const std::function<void(const Camera& camera)>& routine)
{
    // The command works on the cameras ticked as it starts. A click while it pumps messages ticks the
    // row it selects and may untick others; that neither adds a camera to the command nor takes one
    // out of it.
    std::vector<const Camera*> ticked;
    for (const Camera& camera : cameras)
        if (camera.row && camera.row->checked())
            ticked.push_back(&camera);
    // However the loop ends, no camera stays the turn's camera: a step run after it raises instead
    // of addressing the last camera worked on (or one that a search has removed since).
    struct TurnsEnd {
        const Camera*& current;
        ~TurnsEnd() { current = nullptr; }
    } turnsEnd{currentCamera};
    const std::size_t total = ticked.size();
    std::size_t n = 0;
    for (const Camera* camera : ticked) {
        ++n;
        SetCameraLabel(controls::fromSystem("camera " + std::to_string(n) + " of " + std::to_string(total)));
        currentCamera = camera;
        ShowCameraIp(*camera);
        routine(*camera);
    }
}

const TTntForm1::Camera& TTntForm1::TurnCamera() const
{
    if (currentCamera == nullptr)
        throw GException("no camera is being worked on");
    return *currentCamera;
}

std::string TTntForm1::TurnAddress() const
{
    return TurnCamera().IpText();
}

const TTntForm1::Camera& TTntForm1::IdentifyTurnCamera()
{
    const Camera& camera = TurnCamera();
    client.UpdateCamera();
    camera.link = client.GetLink();
    return camera;
}
