// The register link, image replies, upload and update cycle and discovery replies of one emulated
// camera.
#include "Camera.h"

#include <algorithm>
#include <cstring>

#include "PowerOn.h"

namespace camsim {

namespace {

// Register values go back as a two-byte file with the high byte first, so 0x1234 becomes {0x12,
// 0x34}.
Bytes twoBytes(std::uint16_t value)
{
    return Bytes{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xff)};
}

} // namespace

bool isDiscoveryQuery(const std::uint8_t* data, std::size_t length)
{
    // Bytes after the signature and its type byte are ignored, so longer queries still match.
    return length >= kSignatureLength + 1 && std::memcmp(data, kDiscoverySignature, kSignatureLength) == 0 &&
           data[kSignatureLength] == 0x01;
}

Camera::Camera(CameraConfig config) : config_(std::move(config))
{
    // Fills the register pages from the configuration before any read or write can reach them.
    loadDefaults(config_, pages_);
}

std::uint16_t Camera::reg(unsigned page, unsigned reg) const
{
    return pages_.reg(page, reg);
}

void Camera::setReg(unsigned page, unsigned reg, std::uint16_t value)
{
    pages_.setReg(page, reg, value);
}

// Decides whether the camera replies at this moment. While an update runs, the camera stays silent
// until backAt_. When it comes back, this call applies the outcome once and clears the update
// state. A camera configured as silent never answers.
bool Camera::answering(Clock::time_point now)
{
    if (config_.silent)
        return false;
    if (updating_) {
        // With kNeverBack, backAt_ is never set and the camera stays silent for good.
        if (config_.upgradeMs == kNeverBack || now < backAt_)
            return false;
        // Back from the update: the result bit tells whether it took.
        const bool ok = config_.upgradeSucceeds && uploaded_;
        // Bit 0 of register 119 is set only when the configuration lets the update succeed and a
        // non-empty j_set upload arrived first. The other bits are kept.
        std::uint16_t r119 = reg(3, 119);
        setReg(3, 119, ok ? (r119 | 1u) : (r119 & ~1u));
        // A firmware update writes the new version to register 123, which runningFirmware prefers;
        // a logic update writes registers 120 and 121 instead. A configured value of 0 leaves the
        // register as it was.
        if (ok && firmwareUpdate_ && config_.upgradeFirmware != 0)
            setReg(3, 123, static_cast<std::uint16_t>(config_.upgradeFirmware));
        if (ok && !firmwareUpdate_ && config_.upgradeProc != 0)
            setReg(3, 120, config_.upgradeProc);
        if (ok && !firmwareUpdate_ && config_.upgradeNet != 0)
            setReg(3, 121, config_.upgradeNet);
        // Clearing the arm and start registers means a new update needs both writes again.
        setReg(3, 112, 0);
        setReg(3, 126, 0);
        // Resets the reg_set page and the reg_sset selection too, so reg_get reads page 0,
        // register 0 until they are set again.
        olderPage_ = 0;
        selectedReg_ = 0;
        uploaded_ = false;
        updating_ = false;
    }
    return true;
}

void Camera::writeRegister(unsigned page, unsigned reg, std::uint16_t value, Clock::time_point now)
{
    // The value is stored first, so a write to 126 that starts nothing is still kept.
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
    // A version written by a successful firmware update wins over the model defaults.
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
    // For example, model 1935 gives 0. Model 1305 gives 0 when register 116 reports 1315, and
    // 50412 otherwise.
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
        // Registers 105 and 106 hold the right and bottom edges, so 0, 0, 1280, 1024 give a 1280
        // by 1024 window. An edge below its start wraps around in 16 bits.
        p.windowWidth = static_cast<std::uint16_t>(reg(3, 105) - left);
        p.windowHeight = static_cast<std::uint16_t>(reg(3, 106) - top);
        p.quality = reg(3, 107);
        if (reg(3, 108) == 1)
            p.windowFlags = static_cast<std::uint8_t>(p.windowFlags & ~0x04);
        p.motionExtended = (reg(3, 109) & 0x20) != 0;
    } else {
        // Each sensor has its own register, 56 plus the low two bits of the sensor index: index 5
        // reads register 57.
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
        // For a write request this reads the register after the write, so the reply echoes the
        // stored value.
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
        // A malformed request is refused before the model check. Only model codes ending in 5
        // serve H.264: 1305 does, 1310 gets "File not found".
        if (reg(3, 122) % 10 != 5)
            return Answer::error(1, "File not found");
        return Answer::file(makeH264Reply(imageParams(), blockSize, request->ssn, request->iframe));
    }
    return Answer::error(1, "File not found");
}

Answer Camera::acceptWrite(const std::string& name) const
{
    // Only these three names may be written. Every other name gets error 2 before any data
    // arrives.
    if (name == "reg_set" || name == "reg_sset" || name == "j_set")
        return Answer::accepted();
    return Answer::error(2, "Access violation");
}

Answer Camera::finishWrite(const std::string& name, const Bytes& data, Clock::time_point now)
{
    if (name == "reg_set") {
        if (data.size() != 3)
            return Answer::error(4, "reg_set takes 3 bytes");
        // The three bytes are a register number and a value with the high byte first. A write to
        // register 127 first switches the page, so {127, 0, 3} selects page 3 and also stores 3 in
        // register 127 of page 3.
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
        // Only the first byte is used; any extra bytes are ignored.
        selectedReg_ = data[0];
        return Answer::accepted();
    }
    if (name == "j_set") {
        upload_ = data;
        // An empty upload counts as none, so a later update reports failure even when the
        // configuration lets it succeed.
        uploaded_ = !data.empty();
        return Answer::accepted();
    }
    // Any name other than the three above reaches acceptWrite and gets error 2.
    return acceptWrite(name);
}

std::vector<Bytes> Camera::discoveryReplies() const
{
    // A normal reply is the signature, the type byte 0x01, the MAC bytes and the IPv4 address with
    // its high byte first. The cases below damage it in one way each, or send it twice.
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
        // Keeps the signature, the type byte and only the first five bytes after them.
        reply.resize(kSignatureLength + 1 + 5);
        return {reply};
    case DiscoveryReply::Oversized:
        // Pads with zero bytes up to 200, or cuts the reply down to 200 bytes if it is longer.
        reply.resize(200, 0);
        return {reply};
    case DiscoveryReply::Twice:
        return {reply, reply};
    }
    // Reached only for a value outside the listed cases, which then gets the normal reply.
    return {reply};
}

} // namespace camsim
