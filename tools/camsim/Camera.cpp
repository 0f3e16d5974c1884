// Register pages, request names and the update cycle of one emulated camera.
#include "Camera.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "PowerOn.h"

namespace camsim {

namespace {

// Reads "<key>=<digits>;" at the front of text; advances text past it.
std::optional<unsigned> takeField(std::string_view& text, std::string_view key, unsigned max)
{
    if (text.substr(0, key.size()) != key)
        return std::nullopt;
    text.remove_prefix(key.size());
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    std::size_t used = static_cast<std::size_t>(ptr - text.data());
    if (ec != std::errc() || used == 0 || used > 5 || value > max || used >= text.size() || text[used] != ';')
        return std::nullopt;
    text.remove_prefix(used + 1);
    return value;
}

constexpr std::string_view kGetPrefix = "getreg?";
constexpr std::string_view kSetPrefix = "setreg?";

Bytes twoBytes(std::uint16_t value)
{
    return Bytes{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xff)};
}

} // namespace

bool isNewerRegisterName(const std::string& name)
{
    return name.rfind(kGetPrefix, 0) == 0 || name.rfind(kSetPrefix, 0) == 0;
}

std::optional<RegisterRequest> parseRegisterRequest(const std::string& name)
{
    RegisterRequest request;
    std::string_view text = name;
    if (text.substr(0, kGetPrefix.size()) == kGetPrefix)
        request.write = false;
    else if (text.substr(0, kSetPrefix.size()) == kSetPrefix)
        request.write = true;
    else
        return std::nullopt;
    text.remove_prefix(kGetPrefix.size());
    auto page = takeField(text, "page=", 0xffff);
    auto reg = page ? takeField(text, "reg=", 255) : std::nullopt;
    if (!reg)
        return std::nullopt;
    request.page = *page;
    request.reg = *reg;
    if (request.write) {
        auto value = takeField(text, "val=", 0xffff);
        if (!value)
            return std::nullopt;
        request.value = static_cast<std::uint16_t>(*value);
    }
    if (!text.empty())
        return std::nullopt;
    return request;
}

std::optional<H264Request> parseH264Request(const std::string& name)
{
    constexpr std::string_view kPrefix = "h264?";
    if (name.rfind(kPrefix, 0) != 0)
        return std::nullopt;
    H264Request request;
    std::string_view text = std::string_view(name).substr(kPrefix.size());
    while (!text.empty()) {
        auto end = text.find_first_of(";&");
        std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (item.empty())
            continue;
        auto eq = item.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        std::string_view key = item.substr(0, eq);
        std::string_view digits = item.substr(eq + 1);
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty())
            return std::nullopt;
        if (key == "ssn")
            request.ssn = value;
        else if (key == "iframe")
            request.iframe = value != 0;
    }
    return request;
}

bool isDiscoveryQuery(const std::uint8_t* data, std::size_t length)
{
    return length >= kSignatureLength + 1 && std::memcmp(data, kDiscoverySignature, kSignatureLength) == 0 &&
           data[kSignatureLength] == 0x01;
}

Camera::Camera(CameraConfig config) : config_(std::move(config))
{
    loadDefaults();
}

void Camera::loadDefaults()
{
    const CameraConfig& c = config_;
    pages_.clear();
    // The layers of PowerOn.h: the common table, the family's, the configuration, its "reg.P.R" keys.
    for (const auto& r : commonPowerOn())
        setReg(r.page, r.reg, r.value);
    for (const auto& r : familyPowerOn(familyOf(c.model)))
        if (r.model == 0 || r.model == c.model)
            setReg(r.page, r.reg, r.value);
    auto set = [this](unsigned page, unsigned reg, unsigned value) {
        setReg(page, reg, static_cast<std::uint16_t>(value));
    };
    set(0, 6, c.blockSize == 2904 ? 725 : 0);
    set(3, 122, c.model);
    if (c.modelAlt)
        set(3, 98, *c.modelAlt);
    if (c.variant)
        set(3, 116, *c.variant);
    set(3, 123, c.firmware);
    set(3, 26, c.mini ? 0xAAAA : 0);
    set(3, 66, c.dayNight ? 222 : 0);
    set(6, 130, c.dayNight ? 222 : 0);
    set(3, 118, c.reg118);
    set(3, 120, c.proc);
    set(3, 121, c.net);
    // The mains frequency goes into the high byte of the exposure register (multi-sensor: 241 + s,
    // where 37 is sensor 0's third low-light register); its low byte keeps the tables' count of
    // short exposures.
    const auto mains = [&](unsigned reg) {
        set(3, reg, static_cast<unsigned>(c.mains) << 8 | (this->reg(3, reg) & 0xFFu));
    };
    if (familyOf(c.model) != Family::MultiSensor)
        mains(37);
    for (unsigned s = 0; s < 4; ++s)
        mains(241 + s);
    for (unsigned i = 0; i < c.text.size() && i < 5; ++i)
        set(3, 171 + i, static_cast<unsigned char>(c.text[i]));
    // Sensor size and its old-firmware form. Registers 83 and 84 are not the sensor's: the base
    // models keep the iris gain and speed there, the compact pair its black-white window's size.
    set(3, 72, c.sensorWidth);
    set(3, 73, c.sensorHeight);
    set(4, 3, c.sensorHeight + 7u);
    set(4, 4, c.sensorWidth + 7u);
    // Request window as corners, quality and resolution.
    const unsigned right = c.windowLeft + c.windowWidth;
    const unsigned bottom = c.windowTop + c.windowHeight;
    set(3, 103, c.windowLeft);
    set(3, 104, c.windowTop);
    set(3, 105, right);
    set(3, 106, bottom);
    set(3, 107, c.quality);
    set(3, 108, c.resolution);
    // Multi-sensor windows: full (212..215), half in units of two pixels (216..219), zoom per sensor.
    set(3, 212, c.windowLeft);
    set(3, 213, right);
    set(3, 214, c.windowTop);
    set(3, 215, bottom);
    set(3, 216, c.windowLeft / 2u);
    set(3, 217, right / 2u);
    set(3, 218, c.windowTop / 2u);
    set(3, 219, bottom / 2u);
    for (unsigned s = 0; s < 4; ++s) {
        set(3, 220 + s, c.windowLeft);
        set(3, 224 + s, right);
        set(3, 228 + s, c.windowTop);
        set(3, 232 + s, bottom);
    }
    // The extended motion mode is bit 5 of each motion control register; its other bits keep the
    // tables' values.
    const auto motionControl = [&](unsigned page, unsigned reg) {
        set(page, reg, (this->reg(page, reg) & ~0x20u) | (c.image.motionExtended ? 0x20u : 0u));
    };
    motionControl(3, 109);
    for (unsigned s = 0; s < 4; ++s)
        motionControl(6, 56 + s);
    set(7, 7, c.board);
    for (const auto& r : c.registers)
        setReg(r.page, r.reg, r.value);
}

std::uint16_t Camera::reg(unsigned page, unsigned reg) const
{
    auto it = pages_.find(page);
    if (it == pages_.end() || reg > 255)
        return 0;
    return it->second[reg];
}

void Camera::setReg(unsigned page, unsigned reg, std::uint16_t value)
{
    if (reg > 255)
        return;
    auto [it, inserted] = pages_.try_emplace(page);
    if (inserted)
        it->second.fill(0);
    it->second[reg] = value;
}

bool Camera::answering(Clock::time_point now)
{
    if (config_.silent)
        return false;
    if (updating_) {
        if (config_.upgradeMs == kNeverBack || now < backAt_)
            return false;
        // Back from the update: the result bit tells whether it took.
        const bool ok = config_.upgradeSucceeds && uploaded_;
        std::uint16_t r119 = reg(3, 119);
        setReg(3, 119, ok ? (r119 | 1u) : (r119 & ~1u));
        if (ok && firmwareUpdate_ && config_.upgradeFirmware != 0)
            setReg(3, 123, static_cast<std::uint16_t>(config_.upgradeFirmware));
        if (ok && !firmwareUpdate_ && config_.upgradeProc != 0)
            setReg(3, 120, config_.upgradeProc);
        if (ok && !firmwareUpdate_ && config_.upgradeNet != 0)
            setReg(3, 121, config_.upgradeNet);
        setReg(3, 112, 0);
        setReg(3, 126, 0);
        olderPage_ = 0;
        selectedReg_ = 0;
        uploaded_ = false;
        updating_ = false;
    }
    return true;
}

void Camera::writeRegister(unsigned page, unsigned reg, std::uint16_t value, Clock::time_point now)
{
    setReg(page, reg, value);
    // Register 112 = 123 arms the update, register 126 starts it: 160 the firmware, 144 the logic.
    if (page == 3 && reg == 126 && (value == 160 || value == 144) && this->reg(3, 112) == 123) {
        updating_ = true;
        firmwareUpdate_ = value == 160;
        if (config_.upgradeMs != kNeverBack)
            backAt_ = now + std::chrono::milliseconds(config_.upgradeMs);
    }
}

std::uint32_t Camera::runningFirmware() const
{
    if (const std::uint16_t version = reg(3, 123); version != 0)
        return version;
    // Model codes of page 3 register 122, and the code that register 116 of the models carrying it
    // reports for the SXGA H.264 R variant, which has no default.
    constexpr std::uint16_t kNoDefault[] = {1315, 1935, 2590, 2595, 3645};
    constexpr std::uint16_t kRegister116Models[] = {1305, 1605, 1935, 2045, 2595};
    const auto in = [](const auto& codes, std::uint16_t code) {
        return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
    };
    const std::uint16_t model = reg(3, 122);
    const Family family = familyOf(model);
    if (family == Family::MultiSensor)
        return 62410;
    if (family == Family::Compact)
        return 52012;
    if (family == Family::Generic)
        return 50412; // also any code the emulator does not know
    if (in(kNoDefault, model) || (in(kRegister116Models, model) && reg(3, 116) == 1315))
        return 0;
    return 50412;
}

ImageParams Camera::imageParams() const
{
    ImageParams p = config_.image;
    p.mac = config_.mac;
    p.firmwareVersion = runningFirmware();
    if (!p.multiSensor) {
        const std::uint16_t left = reg(3, 103);
        const std::uint16_t top = reg(3, 104);
        p.windowLeft = left;
        p.windowTop = top;
        p.windowWidth = static_cast<std::uint16_t>(reg(3, 105) - left);
        p.windowHeight = static_cast<std::uint16_t>(reg(3, 106) - top);
        p.quality = reg(3, 107);
        if (reg(3, 108) == 1)
            p.windowFlags = static_cast<std::uint8_t>(p.windowFlags & ~0x04);
        p.motionExtended = (reg(3, 109) & 0x20) != 0;
    } else {
        p.motionExtended = (reg(6, 56 + (p.sensorIndex & 3)) & 0x20) != 0;
    }
    return p;
}

Answer Camera::read(const std::string& name, unsigned blockSize, Clock::time_point now)
{
    if (isNewerRegisterName(name)) {
        if (config_.protocol == Protocol::Older)
            return config_.olderRefusalSilent ? Answer::none() : Answer::error(1, "File not found");
        auto request = parseRegisterRequest(name);
        if (!request)
            return Answer::error(4, "Illegal register request");
        if (request->write)
            writeRegister(request->page, request->reg, request->value, now);
        return Answer::file(twoBytes(reg(request->page, request->reg)));
    }
    if (name == "reg_get")
        return Answer::file(twoBytes(reg(olderPage_, selectedReg_)));
    if (name == "image" || name.rfind("image?", 0) == 0)
        return Answer::file(makeJpegReply(imageParams(), blockSize));
    if (name.rfind("h264?", 0) == 0) {
        auto request = parseH264Request(name);
        if (!request)
            return Answer::error(4, "Illegal H.264 request");
        if (reg(3, 122) % 10 != 5)
            return Answer::error(1, "File not found");
        return Answer::file(makeH264Reply(imageParams(), blockSize, request->ssn, request->iframe));
    }
    return Answer::error(1, "File not found");
}

Answer Camera::acceptWrite(const std::string& name) const
{
    if (name == "reg_set" || name == "reg_sset" || name == "j_set")
        return Answer::accepted();
    return Answer::error(2, "Access violation");
}

Answer Camera::finishWrite(const std::string& name, const Bytes& data, Clock::time_point now)
{
    if (name == "reg_set") {
        if (data.size() != 3)
            return Answer::error(4, "reg_set takes 3 bytes");
        const unsigned r = data[0];
        const auto value = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
        if (r == 127)
            olderPage_ = value;
        writeRegister(olderPage_, r, value, now);
        return Answer::accepted();
    }
    if (name == "reg_sset") {
        if (data.empty())
            return Answer::error(4, "reg_sset takes 1 byte");
        selectedReg_ = data[0];
        return Answer::accepted();
    }
    if (name == "j_set") {
        upload_ = data;
        uploaded_ = !data.empty();
        return Answer::accepted();
    }
    return acceptWrite(name);
}

std::vector<Bytes> Camera::discoveryReplies() const
{
    Bytes reply(kDiscoverySignature, kDiscoverySignature + kSignatureLength);
    reply.push_back(0x01);
    reply.insert(reply.end(), config_.mac.begin(), config_.mac.end());
    for (int shift = 24; shift >= 0; shift -= 8)
        reply.push_back(static_cast<std::uint8_t>(config_.ip >> shift));
    switch (config_.discovery) {
    case DiscoveryReply::Normal:
        return {reply};
    case DiscoveryReply::Silent:
        return {};
    case DiscoveryReply::NoSignature:
        reply[0] = 'X';
        return {reply};
    case DiscoveryReply::SignatureOnly:
        reply.resize(kSignatureLength);
        return {reply};
    case DiscoveryReply::WrongType:
        reply[kSignatureLength] = 0x02;
        return {reply};
    case DiscoveryReply::Truncated:
        reply.resize(kSignatureLength + 1 + 5);
        return {reply};
    case DiscoveryReply::Oversized:
        reply.resize(200, 0);
        return {reply};
    case DiscoveryReply::Twice:
        return {reply, reply};
    }
    return {reply};
}

} // namespace camsim
