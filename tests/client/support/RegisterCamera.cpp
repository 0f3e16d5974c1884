// A scripted camera for parameter tests: register pages behind both register protocols.
#include "support/RegisterCamera.h"

#include <cstdio>

#include "CameraModel.h"

namespace tamvik::test {

namespace {

// In the older protocol a write of this register changes the selected page instead of being
// stored.
constexpr int kPageRegister = 127;
// The TFTP error code that an older camera sends back for the newer protocol's names.
constexpr int kFileNotFound = 1;

std::string access(const char* verb, int page, int reg)
{
    return std::string(verb) + " " + std::to_string(page) + "." + std::to_string(reg);
}

} // namespace

RegisterCamera::RegisterCamera(Protocol protocol) : protocol_(protocol)
{
    // Newer-protocol writes come in as read requests named "setreg?...", so this one handler
    // serves both reads and writes.
    peer_.setReply([this](const PeerRequest& request) { return answer(request); });
    if (protocol_ == Protocol::older) {
        peer_.setRefusal([](const PeerRequest& request) {
            // Any other name returns -1 and is served; only the newer names are refused.
            const bool newerName =
                request.name.rfind("getreg?", 0) == 0 || request.name.rfind("setreg?", 0) == 0;
            return newerName ? kFileNotFound : -1;
        });
    }
}

std::uint16_t RegisterCamera::reg(int page, int reg)
{
    // Older-protocol writes that the peer has already completed are applied first, so this read
    // sees them.
    takeWrites();
    std::lock_guard lock(mutex_);
    return regs_[{page, reg}];
}

void RegisterCamera::setReg(int page, int reg, std::uint16_t value)
{
    takeWrites();
    std::lock_guard lock(mutex_);
    regs_[{page, reg}] = value;
}

std::vector<std::string> RegisterCamera::log()
{
    takeWrites();
    std::lock_guard lock(mutex_);
    return log_;
}

void RegisterCamera::clearLog()
{
    takeWrites();
    std::lock_guard lock(mutex_);
    log_.clear();
}

// Called on the peer's thread for every read request; the writes before it have completed.
std::vector<std::uint8_t> RegisterCamera::answer(const PeerRequest& request)
{
    takeWrites();
    std::lock_guard lock(mutex_);
    int page = 0, reg = 0, value = 0, used = 0;
    const char* name = request.name.c_str();
    auto twoBytes = [](std::uint16_t v) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    };
    if (protocol_ == Protocol::older) {
        if (request.name != "reg_get")
            return {};
        // Reads the register that the last "reg_sset" selected on the page that the last write of
        // register 127 chose.
        log_.push_back(access("get", page_, selected_));
        return twoBytes(regs_[{page_, selected_}]);
    }
    // %n stores how many characters were matched, and name[used] == 0 requires that the name ends
    // there, with its trailing ';' included. "getreg?page=3;reg=122;" reads 3.122. Without the
    // final ';' %n is never reached, used stays 0, and name[0] is 'g', so the name is rejected.
    if (std::sscanf(name, "getreg?page=%d;reg=%d;%n", &page, &reg, &used) == 2 && name[used] == 0) {
        log_.push_back(access("get", page, reg));
        return twoBytes(regs_[{page, reg}]);
    }
    // Reset so that the check below depends only on what this second scan consumed.
    used = 0;
    if (std::sscanf(name, "setreg?page=%d;reg=%d;val=%d;%n", &page, &reg, &value, &used) == 3 &&
        name[used] == 0) {
        log_.push_back(access("set", page, reg) + "=" + std::to_string(value));
        // The value is cut to 16 bits: val=70000 stores 4464.
        regs_[{page, reg}] = static_cast<std::uint16_t>(value);
    }
    // A set, or any name that was not recognised, gets an empty payload.
    return {};
}

void RegisterCamera::takeWrites()
{
    if (protocol_ != Protocol::older)
        return;
    // The peer's list is copied before mutex_ is taken, so the two locks are never held together.
    const std::vector<PeerRequest> requests = peer_.requests();
    std::lock_guard lock(mutex_);
    // seen_ counts the requests already applied, so each write is applied once, in arrival order.
    for (; seen_ < requests.size(); ++seen_) {
        const PeerRequest& r = requests[seen_];
        // Only write requests carry data; reads are answered in answer().
        if (r.opcode != 2)
            continue;
        if (r.name == "reg_sset" && r.data.size() == 1) {
            selected_ = r.data[0];
        } else if (r.name == "reg_set" && r.data.size() == 3) {
            const int reg = r.data[0];
            // Two bytes, high first: data {5, 0x01, 0x2C} sets register 5 to 300.
            const std::uint16_t value = static_cast<std::uint16_t>(r.data[1] << 8 | r.data[2]);
            if (reg == kPageRegister) {
                log_.push_back("set 127=" + std::to_string(value));
                page_ = value;
            } else {
                log_.push_back(access("set", page_, reg) + "=" + std::to_string(value));
                regs_[{page_, reg}] = value;
            }
        }
    }
}

RegisterCameraTest::RegisterCameraTest(RegisterCamera::Protocol protocol) : camera(protocol)
{
    // The client's pool is pointed at the peer's port instead of 69.
    client.SetPoolPort(camera.port());
    client.oldProtocol = protocol == RegisterCamera::Protocol::older ? 1 : 0;
}

void RegisterCameraTest::useModel(std::uint32_t model, std::uint32_t firmware)
{
    auto flag = [](bool b) -> std::uint32_t { return b ? 1 : 0; };
    auto& c = client.camera;
    // The record starts again from its defaults, so fields left from an earlier model do not
    // remain.
    c = {};
    // A code that is not a known model is recorded as cmGENERIC, while the family flags below are
    // still taken from the code as given.
    c.modelCode = IsKnownModel(model) ? model : cmGENERIC;
    c.firmwareVersion = firmware;
    c.multiSensor = flag(IsMultiSensorModel(model));
    c.multiSensorAlt = flag(IsMultiSensorAltModel(model));
    c.baseLine = flag(IsBaseLineModel(model));
    c.h264Capable = flag(IsH264Code(model));
    c.compactLine = flag(IsCompactModel(model));
}

void RegisterCameraTest::identify(std::uint32_t model, std::uint32_t firmware)
{
    // Both values are cut to 16 bits to fit a register.
    camera.setReg(3, 122, static_cast<std::uint16_t>(model));
    camera.setReg(3, 123, static_cast<std::uint16_t>(firmware));
    client.UpdateCamera();
    // The accesses made during identification are cleared, so a test's log begins after them.
    camera.clearLog();
}

} // namespace tamvik::test
