// The main window: owns every long-lived object of the loader and hosts its commands.
//
// Its controls and operator feedback come from TTntForm1Frame (Unit1Frame.h, defined in
// Unit1_Feedback.cpp and Unit1_Octets.cpp). Its own member definitions live in files named after what
// they do: Unit1.cpp (construction, start and end, settings, caption), Unit1_ModelNames.cpp (branding
// and display names), Unit1_CameraList.cpp (list rows, ticks and selection), Unit1_FindCameras.cpp
// (the search), Unit1_TypedAddress.cpp (adding a camera by its address and the per-camera loop),
// Unit1_Firmware.cpp (the firmware upgrade, the upgrade file choice and the upload client),
// Unit1_Hardware.cpp (the hardware upgrade) and Unit1_State.cpp (register state files and the
// "Values" group).
//
// A program builds it, calls Start() once, runs its event loop, and destroys it when the Close
// button asked the application to end. Tests build it headless the same way (see
// tests/loader/support/HeadlessForm.h).
#pragma once

#include "Clock.h" // per-camera commands: TimestampText
#include "FormVersionUnit.h"
#include "KestroClient.h"
#include "Phantomadaptersip.h"
#include "Producer.h"
#include "Setcamera.h"
#include "Setup2.h"
#include "Unit1Frame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

// File kind of the running file command.
enum class FileMode : std::uint8_t { State = 0, Firmware = 1, Hardware = 2 };

// The window's HTTP client: created and deleted with the window; no request is ever made.
class HttpClient {
public:
    virtual ~HttpClient() = default;
};

class HttpClientReal : public HttpClient {};

std::unique_ptr<HttpClient> CreateHttp();

class TTntForm1 : public TTntForm1Frame {
public:
    // One listed camera: its address, its identity as the client read it, the result of its last
    // upgrade and its list row. The MAC (the set's key) never changes; the other fields may while the
    // camera stays listed.
    class Camera : public KestroAddrInherit {
    public:
        Camera(const KestroAddr& address, const KestroClientInherit1::Camera& info);
        // The camera that the client's identification has just found: its record and its link.
        Camera(const KestroAddr& address, const KestroClient& identified);
        void SetInfo(const KestroClientInherit1::Camera& info) const { description = info; }

        mutable KestroClientInherit1::Camera description;
        // The register link (protocol and block size) that this camera's own identification chose.
        // The client's link is that of whichever camera was identified last; the state commands,
        // which identify no camera, put this one back before they touch the camera's registers.
        // A camera listed without an identification has a new client's link.
        mutable KestroClientBase::Link link;
        mutable std::string result;
        mutable controls::ListItem* row = nullptr; // the list's, not owned
    };
    using Cameras = std::set<Camera, CompareKestroAddr>;

    explicit TTntForm1(Services services = Services());
    ~TTntForm1() override;

    // Program start after construction: the creation handler, then the version window's.
    void Start();
    void TntFormCreate();
    // Stores the typed address and saves the settings; every failure is ignored. Runs once, when the
    // window is destroyed.
    void TntFormDestroy();

    // Branding and display names.
    void FillModelNames();
    std::string ModelName(std::uint32_t model, std::uint32_t reg80Bit1, std::uint32_t dayNight,
                          std::uint32_t subLineA, std::uint32_t subLineB, std::uint32_t subLineC,
                          std::uint32_t subLineCVariant) const;
    // The display name of the camera that the client identified last, as the upgrade checks compare
    // it with the file's path (bit 1 of register 80 taken as 0).
    std::string IdentifiedModelName() const;
    const Producer& GetProducer() const { return producer; }

    // The camera list.
    void FillCameraList();
    void AddCameraRow(const Camera& camera);
    void UpdateCameraRow(const Camera& camera);
    const Camera& CameraOfItem(const controls::ListItem* row) const;
    void UncheckAllCameras();
    std::uint32_t CountCheckedCameras() const;
    void ShowCameraIp(const Camera& camera);
    void TntListView1SelectItem(controls::ListItem& row, bool selected);
    void TntListView1Click();
    void TntGroupBox1Enter();

    // Find Cameras: the button and the menu item Options, Find cameras.
    void TntButton4Click();
    void Findcameras1Click() { TntButton4Click(); }
    void FindCameras();

    // The typed address.
    bool IsCameraListed(const std::string& ipText) const;
    void AddCameraByIp(const IpOctets& octets);
    void Button5Click();

    // The per-camera loop of the commands that work on the ticked cameras. First lists the camera at
    // the typed address when no listed camera has it (afterwards it is the only ticked camera); an
    // empty or non-numeric octet field raises here, before any camera is touched.
    void MakeSureTypedCameraListed();
    // Then, for each camera ticked as the loop starts, in MAC order: the camera label shows
    // "camera i of M", currentCamera points at it, the octet fields show its address, and the routine
    // runs. Ticks and clicks while the routine pumps messages change the list, not the loop's cameras.
    // An exception that leaves the routine ends the loop.
    void ForEachTickedCamera(const std::function<void(const Camera& camera)>& routine);
    // The camera that the running turn works on, and its dotted address: what the loop wrote into
    // the octet fields as the turn began. Every step of the turn addresses its camera by this text and
    // never by the fields, which a tick or click in the list rewrites while a step pumps messages.
    // Outside a turn there is no such camera: both raise GException "no camera is being worked on".
    const Camera& TurnCamera() const;
    std::string TurnAddress() const;
    // Identifies the turn's camera through the client, which points at it already, and keeps with the
    // camera the link that the identification chose, for the state commands that identify no camera.
    // Leaves the camera's record as it was.
    const Camera& IdentifyTurnCamera();

    // per-camera commands
    // Firmware upgrade (the "Upgrade Firmware" button and Options/Upgrade/Firmware).
    void Button1Click();
    void Firmware1Click() { Button1Click(); }
    // The open-file dialog set up for fileMode; "canceled" when the operator cancels, "Incorrect file"
    // when the name fails CheckFilePrefix (both controls::Exception). Returns the full path.
    std::string SelectUpgradeFile();
    // Firmware names begin with "fwupdate", hardware names with "hwupdate" (any case); any name in
    // the state mode.
    bool CheckFilePrefix(const std::string& name) const;
    std::vector<std::uint8_t> ReadHexByteFile(const std::string& path);
    // Upgrades currentCamera with the image (raw: the buffer's bytes; hex: the bytes, copied into the
    // buffer first) and reports its own failures in the status line and the Result cell.
    void UpgradeFirmware(const std::vector<std::uint8_t>& hexBytes, GStream& image, const std::string& path,
                         bool raw);
    // Its steps: identify the camera, check the image against it and clear the update registers;
    // upload the image (the client it returns stays until the upgrade ends); start the update; wait
    // up to 60 s for the camera to come back with its success bit (true when set). Each step sets
    // tracker to its own marks, which the failure texts show.
    void PrepareFirmwareUpgrade(const std::string& path, bool raw);
    std::unique_ptr<GIdTFTPClientUse<TTntForm1>> UploadFirmware(const std::vector<std::uint8_t>& hexBytes,
                                                                GStream& image, bool raw,
                                                                std::uint32_t& tracker);
    void StartFirmwareUpdate(std::uint32_t& tracker);
    bool VerifyFirmwareUpgrade(std::uint32_t& tracker);
    // Work hook of every upload client: sent bytes as a percentage of uploadSize, once per block.
    void OnTftpWork(std::uint8_t direction, std::uint32_t block, std::uint32_t bytes);
    // An upload client for the turn's camera: port 69, block size 1450, the work hook bound.
    std::unique_ptr<GIdTFTPClientUse<TTntForm1>> MakeUploadClient();

    // Hardware upgrade (the "Upgrade Hardware" button and Options/Upgrade/Hardware).
    void Button4Click();
    void Hardware1Click() { Button4Click(); }
    void UpgradeHardware(const std::string& path);
    void PrepareHardwareUpgrade(const std::string& path);
    bool HardwareUpgradeSupported(const std::uint8_t* mac) const;
    void UploadHardware(const std::string& path);
    void StartHardwareUpdate();
    bool WaitHardwareUpdate(const std::string& path);

    // Register state files (Options/State/Save and Load) and the "Values" group.
    void SaveState();
    void SaveCameraState();
    void LoadState();
    void ReadStateFile(const std::string& path);
    void WriteRegisters();
    // Points the client at the turn's camera with the link of that camera's own identification;
    // sends nothing.
    void LinkTurnCamera();
    void SelectRegisterPage(std::uint32_t page);
    std::uint32_t ReadRegister(std::uint32_t reg);
    static std::string TimestampText(const platform::LocalTime& time);
    void TntButton2Click();
    void ClearClick();

    // The pages a save reads, with their inclusive register ranges.
    class Existing {
    public:
        Existing();
        ~Existing();
        // (first, last) of a page; GException "page not found" outside the table.
        std::pair<std::uint32_t, std::uint32_t> Range(std::uint32_t page) const;
        const std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>& Pages() const
        {
            return pages;
        }

    private:
        std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> pages;
    };
    // page -> register -> value.
    using RegisterMap = std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>>;
    Existing existing;
    RegisterMap registerMap;
    // Binds the buttons of these commands to their handlers when the window is built.
    struct PerCameraBindings {
        explicit PerCameraBindings(TTntForm1& form);
    };
    PerCameraBindings perCameraBindings{*this};
    // end of per-camera commands

    // Help, About.
    void About1Click();

    std::uint8_t transferActive = 0;
    FileMode fileMode = FileMode::State;
    KestroClient client;
    SetCamera setCamera;
    Setup2 setup;
    std::uint32_t uploadSize = 0;
    std::uint32_t uploadSent = 0;
    Cameras cameras;
    PhantomIps phantomIps;
    Producer producer;
    std::unique_ptr<HttpClient> httpClient;
    // The listed camera that the running per-camera command works on; points into cameras. Null
    // outside the per-camera loop.
    const Camera* currentCamera = nullptr;

    TFormVersion FormVersion;

    // Per-block allocation hooks of the client's register streams: twice the size asked for.
    static void AllocateExternalStream(std::uint8_t** block, std::uint32_t* size);
    static void FreeExternalStream(std::uint8_t* block);

private:
    static std::string executableName();
    bool destroyed_ = false;
};
