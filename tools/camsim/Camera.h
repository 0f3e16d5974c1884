// One emulated camera: its register pages, the register link of both protocols, image replies,
// the upgrade upload and the update that follows it. No sockets here; the emulator carries the bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Config.h"
#include "RegisterPages.h"
#include "RequestNames.h"
#include "image/ImageReply.h"

namespace camsim {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// The camera's answer to a request: the file to send (read), an ERROR packet, or nothing at all.
struct Answer {
    std::optional<Bytes> data; // read: the reply file; write: empty when accepted
    int errorCode = -1;        // >= 0: answer with this ERROR code and text
    std::string errorText;
    bool ignore = false; // send nothing

    static Answer file(Bytes bytes) { return Answer{std::move(bytes), -1, {}, false}; }
    static Answer accepted() { return Answer{Bytes{}, -1, {}, false}; }
    static Answer error(int code, std::string text)
    {
        return Answer{std::nullopt, code, std::move(text), false};
    }
    static Answer none() { return Answer{std::nullopt, -1, {}, true}; }
};

// Discovery datagrams on UDP port 69:
//   query  | "Veskara_Optics-Kestro" (21 bytes) | 01 |                                  22 bytes
//   reply  | "Veskara_Optics-Kestro" (21 bytes) | 01 | MAC (6) | IPv4, first octet first |  32 bytes
inline constexpr char kDiscoverySignature[] = "Veskara_Optics-Kestro";
inline constexpr std::size_t kSignatureLength = sizeof(kDiscoverySignature) - 1;
bool isDiscoveryQuery(const std::uint8_t* data, std::size_t length);

class Camera {
public:
    explicit Camera(CameraConfig config);

    CameraConfig& config() { return config_; }
    const CameraConfig& config() const { return config_; }

    std::uint16_t reg(unsigned page, unsigned reg) const;
    void setReg(unsigned page, unsigned reg, std::uint16_t value);

    // False while the camera is configured silent or away for an update (which ends here once its
    // time has passed).
    bool answering(Clock::time_point now);
    bool updating() const { return updating_; }

    // A read request (RRQ) for the file name; blockSize is the one the transfer will use.
    Answer read(const std::string& name, unsigned blockSize, Clock::time_point now);
    // A write request (WRQ): whether the camera takes a file of this name.
    Answer acceptWrite(const std::string& name) const;
    // The complete file of an accepted write.
    Answer finishWrite(const std::string& name, const Bytes& data, Clock::time_point now);

    // The datagrams the camera answers a discovery query with (none, one or two).
    std::vector<Bytes> discoveryReplies() const;

    // The bytes of the last complete "j_set" upload.
    const Bytes& upload() const { return upload_; }

    // The image parameters of the next picture: the configured ones with this camera's MAC and
    // firmware version (runningFirmware), and on a single-sensor camera the window, quality and
    // full-size bit of its registers.
    ImageParams imageParams() const;

    // The firmware the camera runs: page 3 register 123, or, when that reads 0, the first firmware
    // of its model family (50412, 52012 for the compact pair, 62410 for the multi-sensor models),
    // which a client assumes for it too; 0 for the families that shipped without such a default.
    std::uint32_t runningFirmware() const;

private:
    void writeRegister(unsigned page, unsigned reg, std::uint16_t value, Clock::time_point now);

    CameraConfig config_;
    RegisterPages pages_;      // as they power on (loadDefaults, PowerOn.h), then as written
    unsigned olderPage_ = 0;   // page selected by a write of register 127
    unsigned selectedReg_ = 0; // register named by "reg_sset"
    bool updating_ = false;
    Clock::time_point backAt_{};
    bool uploaded_ = false; // a "j_set" arrived since the camera last started
    bool firmwareUpdate_ = false;
    Bytes upload_;
};

} // namespace camsim
