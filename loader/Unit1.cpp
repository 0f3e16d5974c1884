// The main window: construction, program start, the settings and caption, and the clean end.
#include "Unit1.h"

#include "GMemoryStream.h"
#include "GUtil.h"
#include "controls/Text.h"

#include <exception>
#include <filesystem>
#include <new>
#include <unistd.h>

std::unique_ptr<HttpClient> CreateHttp()
{
    return std::make_unique<HttpClientReal>();
}

TTntForm1::Camera::Camera(const KestroAddr& address, const KestroClientInherit1::Camera& info)
    : description(info)
{
    // The IPv4 and MAC arrays are copied byte by byte. The description comes from info.
    std::copy(std::begin(address.ip), std::end(address.ip), ip);
    std::copy(std::begin(address.mac), std::end(address.mac), mac);
}

TTntForm1::Camera::Camera(const KestroAddr& address, const KestroClient& identified)
    : Camera(address, identified.GetCamera())
{
    // Only this overload takes the identified client's link; the other leaves link at its default.
    link = identified.GetLink();
}

TTntForm1::TTntForm1(Services services)
    : TTntForm1Frame(std::move(services)), client(1), httpClient(CreateHttp())
{
    // Both hooks are static functions, so the stream library can call them without a form
    // instance.
    GExternalAllocateStream::SetAllocator(&AllocateExternalStream);
    GExternalAllocateStream::SetDeallocator(&FreeExternalStream);
    client.SetTimeout(1000);
    client.SetTransferTimeout(1000);

    TntListView1.onSelectItem = [this](controls::ListItem& row, bool selected) {
        HandleEvent([&] { TntListView1SelectItem(row, selected); });
    };
    TntListView1.onClick = [this] { HandleEvent([this] { TntListView1Click(); }); };
    TntGroupBox1.onEnter = [this] { HandleEvent([this] { TntGroupBox1Enter(); }); };
    TntButton4.onClick = [this] { HandleEvent([this] { TntButton4Click(); }); };
    Button5.onClick = [this] { HandleEvent([this] { Button5Click(); }); };
}

TTntForm1::~TTntForm1()
{
    // TntFormDestroy returns at once once it has run, so calling it here after an earlier explicit
    // call has no further effect.
    if (!EndedAtOnce())
        TntFormDestroy();
}

void TTntForm1::AllocateExternalStream(std::uint8_t** block, std::uint32_t* size)
{
    // Twice the requested size is allocated and the size actually given is reported back: a
    // request of 4096 yields an 8192-byte block. A failed allocation yields a null block and size
    // 0.
    const std::uint32_t doubled = *size * 2;
    *block = new (std::nothrow) std::uint8_t[doubled];
    *size = *block ? doubled : 0;
}

void TTntForm1::FreeExternalStream(std::uint8_t* block)
{
    delete[] block;
}

std::string TTntForm1::executableName()
{
    std::error_code error;
    // The link names the running binary, and stem drops the folder and extension, so
    // /opt/app/loader gives "loader". Any error gives an empty name.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.stem().string();
}

void TTntForm1::Start()
{
    HandleEvent([this] { TntFormCreate(); });
    // The version bytes passed on are the build record's four parts, each cut to 8 bits.
    FormVersion.FormCreate(producer.GetVersion());
}

void TTntForm1::TntFormCreate()
{
    const std::string path = ForceVideoApplicationDir() + "Tamvik.ini";
    // A settings file that cannot be read is reported once the window is set up on the defaults.
    std::exception_ptr settingsFault;
    try {
        try {
            // ESETException derives from EVHException, so the not-found case must be caught in its
            // own inner try. The outer catch then takes Load's other failures as well as those of
            // the fallback Read.
            setup.Load(path);
        } catch (const ESETException&) {
            setup.Read(path);
        }
    } catch (const EVHException&) {
        settingsFault = std::current_exception();
    }

    // For the maker's own edition, the caption reads like "VK - loader".
    setText(controls::fromSystem(producer.GetPrefix() + " - " + executableName()));

    StateLabel.setText(std::u16string());
    TntLabel1.setText(std::u16string());

    std::error_code error;
    // On error current_path returns an empty path, so the dialog starts with no folder.
    OpenDialog1.initialDir = controls::fromSystem(std::filesystem::current_path(error).string());

    const std::string last = setup.Get("misc", "last_ip", "192.168.1.10", false);
    GIpQuad quad(last);
    try {
        // GIpQuad is indexed from 1. If any octet fails CheckOctet with EConvertError, the whole
        // stored address falls back to 192.168.1.10.
        for (unsigned n = 1; n <= 4; ++n)
            CheckOctet(quad[n]);
    } catch (const controls::EConvertError&) {
        quad = GIpQuad("192.168.1.10");
    }
    WriteIpOctets({static_cast<std::uint8_t>(quad[1]), static_cast<std::uint8_t>(quad[2]),
                   static_cast<std::uint8_t>(quad[3]), static_cast<std::uint8_t>(quad[4])});

    FillModelNames();
    // The fault is rethrown only after the caption, fields and model names are set, so the window
    // already runs on defaults when it reaches the caller.
    if (settingsFault)
        std::rethrow_exception(settingsFault);
}

void TTntForm1::TntFormDestroy()
{
    // The flag makes every later call do nothing, so the settings are saved at most once.
    if (destroyed_)
        return;
    destroyed_ = true;
    // The HTTP client is released before the settings are written.
    httpClient.reset();
    try {
        const std::string text = IpText(GetIpOctets());
        // With overwrite true, the address shown in the fields replaces whatever last_ip held
        // before.
        setup.Get("misc", "last_ip", text, true);
        setup.Save();
    } catch (const std::exception&) {
        // The program ends all the same; the settings file stays as it was.
    } catch (const controls::Exception&) {
    }
}

void TTntForm1::About1Click()
{
    dialogs().showModal(FormVersion);
}
