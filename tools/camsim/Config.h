// Configuration of the emulated camera network: the emulator's own settings and one record per camera.
//
// Text form (one "key = value" per line; a line whose first non-blank character is '#' is a comment;
// values run to the end of the line, so file names with ';' and '?' need no quoting):
//
//   [emulator]                  settings of the whole process (any order, at most once)
//   tftp_port = 69              port of every camera's TFTP server; 0 = an ephemeral port per camera
//   discovery_port = 69         port the discovery query is listened for on; 0 = ephemeral
//   discovery_bind = 0.0.0.0    address of the discovery socket; "none" = no discovery socket
//   discovery_gap_us = 0        pause between two cameras' discovery replies
//   retransmit_ms = 1000        the server resends its last packet after this silence ...
//   retransmit_limit = 5        ... this many times, then gives the transfer up
//
//   [defaults]                  camera keys for every camera section that follows
//   model = 1300
//
//   [camera]                    one camera
//   ip = 127.0.0.2
//   mac = 02:4b:56:00:00:02
//
//   [camera 250]                250 cameras from one template: the first gets the section's ip and
//   ip = 10.1.0.1               mac, each further camera the next address and the next MAC
//   mac = 02:4b:56:01:00:01
//
// Values: numbers are decimal or 0x hexadecimal; flags are 1, yes, true, on or 0, no, false, off;
// a MAC is six hex bytes (one or two digits each) with ':' or '-' between them; lists have ','
// between their numbers. The same kind of value is written the same way under every key, and a
// value that does not parse is refused with its line and key (ConfigError).
//
// Camera keys:
//   ip, mac                     IPv4 address and MAC of the camera
//   model                       model code (page 3 register 122)
//   model_alt                   page 3 register 98 (the code a multi-sensor camera reveals there)
//   variant                     page 3 register 116
//   firmware                    firmware version (page 3 register 123); 0: the camera reports none
//                               and runs its family's first firmware (Camera::runningFirmware)
//   protocol                    newer | older (older: "getreg?"/"setreg?" requests are refused)
//   older_refusal               error | silent: how an older camera refuses a newer request
//   blocksize                   1450 | 2904 (2904 puts 725 into page 0 register 6)
//   max_blocksize               largest block size granted, 8 to 65464 (default 65464)
//   sensor                      WxH: sensor size: page 3 registers 72 (W) and 73 (H), and the older
//                               firmware's page 4 registers 4 (W + 7) and 3 (H + 7)
//   window                      left,top,width,height: request window (page 3 registers 103 to 106,
//                               multi-sensor 212 to 235); on a single-sensor camera also the window
//                               of its pictures (a multi-sensor camera's comes from image.window)
//   quality, resolution         page 3 registers 107 and 108 (quality is also the trailer's index)
//   day_night                   flag: page 3 register 66 = 222 (page 6 register 130 on multi-sensor)
//   mini                        flag: page 3 register 26 = 0xAAAA
//   proc, net                   page 3 registers 120 and 121
//   reg118                      page 3 register 118
//   mains                       mains frequency in Hz (at most 255), high byte of page 3 register 37
//   text                        up to 5 characters into page 3 registers 171 to 175
//   board                       board identifier, page 7 register 7
//   upgrade                     success | failure: bit 0 of page 3 register 119 after an update
//   upgrade_ms                  how long the camera stays silent for an update; "never" = forever
//   upgrade_firmware            firmware version after a successful firmware update (0 = unchanged)
//   upgrade_proc, upgrade_net   registers 120 and 121 after a successful hardware update (0 = unchanged)
//   silent                      flag: the camera answers nothing at all
//   discovery                   normal | silent | no_signature | signature_only | wrong_type |
//                               truncated | oversized | twice
//   reg.P.R                     register R of page P (overrides everything above and the power-on
//                               tables of PowerOn.h)
//   fault                       a fault rule (FaultRule below); several lines add several rules
//
// Image keys, camera keys for the camera's image replies (ImageParams in image/ImageReply.h):
//   image.mac, image.firmware   MAC and firmware version of the trailer and the tables (a camera
//                               puts its own mac and running firmware over them)
//   image.multi_sensor          flag: the multi-sensor trailer layout
//   image.window                left,top,width,height of the picture (sides 1 to 10000)
//   image.window_left, image.window_top, image.window_width, image.window_height
//   image.quality               quality index 0 to 255
//   image.trailer_flags         byte 0 of the trailer
//   image.reidentify            flag: bit 0 of image.trailer_flags
//   image.window_flags          single-sensor byte 80
//   image.full_size             flag: bit 2 of image.window_flags
//   image.sensor                multi-sensor sensor index 0 to 3
//   image.zoom                  flag: multi-sensor zoom bit
//   image.motion                up to 128 bytes as hex digits ("0a0b0c..."); the rest is kept
//   image.motion_extended       flag: write the 128-byte matrix instead of the 64-byte one
//   image.crop                  left,top,right,bottom, bytes
//   image.iframe                "auto" or a flag: the trailer's I-frame flag
//   image.trailer_length        exact trailer length in bytes (at most 65535), or "natural"
//   image.h264_zero_start       flag: the H.264 body begins with its own start code
//   image.h264_iframe_bytes, image.h264_pframe_bytes   frame body lengths (8 to 4000000)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConfigValues.h"
#include "image/ImageParams.h"

namespace camsim {

enum class Protocol { Newer, Older };

// What a camera sends when a discovery query arrives.
enum class DiscoveryReply {
    Normal,        // signature, type 1, MAC, IPv4 address (32 bytes)
    Silent,        // nothing
    NoSignature,   // the 32 bytes with the signature spoilt
    SignatureOnly, // just the 21 signature bytes
    WrongType,     // record type 2
    Truncated,     // type 1 followed by only 5 bytes
    Oversized,     // the normal reply padded to 200 bytes
    Twice,         // the normal reply sent two times
};

// What a camera does to a transfer. A rule applies to every request whose file name begins with
// `match` (empty: every request), for the next `count` such requests (-1: for ever); the first rule
// that applies to a request decides that transfer.
//
// Text form: blank-separated words, e.g. "match=getreg?page=3;reg=122; count=1 error=2"
//   match=PREFIX count=N drop_every=N duplicate_every=N delay_ms=N error=CODE wrong_port silent
//   twin_ms=N
struct FaultRule {
    std::string match;
    int count = -1;
    unsigned dropEvery = 0;      // every n-th packet the server sends in the transfer is not sent
    unsigned duplicateEvery = 0; // every n-th packet is sent twice
    unsigned delayMs = 0;        // every packet is held back this long
    int errorCode = -1;          // the request is answered with an ERROR packet of this code
    bool wrongPort = false;      // every packet after the first reply leaves from another port
    bool silent = false;         // the request is not answered
    int twinMs = -1; // >= 0: the request is served again this long after, by a second transfer of its
                     // own, as a request that the network delivered twice (that twin is not logged)

    bool matches(const std::string& fileName) const;

    // The words of the text form.
    static std::vector<std::string> words();
};

struct RegisterValue {
    unsigned page = 0;
    unsigned reg = 0;
    std::uint16_t value = 0;
};

inline constexpr unsigned kNeverBack = std::numeric_limits<unsigned>::max();

// One emulated camera.
struct CameraConfig {
    std::uint32_t ip = 0x7f000002; // host byte order
    std::array<std::uint8_t, 6> mac{0x02, 0x4b, 0x56, 0x00, 0x00, 0x02};
    std::uint16_t model = 1300;
    std::optional<std::uint16_t> modelAlt; // page 3 register 98
    std::optional<std::uint16_t> variant;  // page 3 register 116
    std::uint32_t firmware = 65200;
    Protocol protocol = Protocol::Newer;
    bool olderRefusalSilent = false;
    unsigned blockSize = 1450;
    unsigned maxBlockSize = 65464;
    std::uint16_t sensorWidth = 1280;
    std::uint16_t sensorHeight = 1024;
    std::uint16_t windowLeft = 0;
    std::uint16_t windowTop = 0;
    std::uint16_t windowWidth = 640;
    std::uint16_t windowHeight = 480;
    std::uint16_t quality = 10;
    std::uint16_t resolution = 0;
    bool dayNight = false;
    bool mini = false;
    std::uint16_t proc = 0;
    std::uint16_t net = 0;
    std::uint16_t reg118 = 0;
    std::uint16_t mains = 50;
    std::string text;
    std::uint16_t board = 0;
    bool upgradeSucceeds = true;
    unsigned upgradeMs = 2000; // kNeverBack: the camera does not come back
    std::uint32_t upgradeFirmware = 0;
    std::uint16_t upgradeProc = 0;
    std::uint16_t upgradeNet = 0;
    bool silent = false;
    DiscoveryReply discovery = DiscoveryReply::Normal;
    std::vector<RegisterValue> registers; // applied last, in order
    std::vector<FaultRule> faults;
    ImageParams image; // mac, firmware version and window are taken from the fields above

    // Sets one camera key of the text form; throws ConfigError for an unknown key or a bad value
    // (the camera is then unchanged).
    void set(const std::string& key, const std::string& value);
    // The keys of the text form.
    static std::vector<std::string> keys();
};

// Settings of the whole emulator.
struct EmulatorSettings {
    std::uint16_t tftpPort = 69;
    std::uint16_t discoveryPort = 69;
    std::optional<std::uint32_t> discoveryBind = 0; // host order; nullopt: no discovery socket
    unsigned discoveryGapUs = 0;
    unsigned retransmitMs = 1000;
    unsigned retransmitLimit = 5;

    void set(const std::string& key, const std::string& value);
    static std::vector<std::string> keys();
};

// The whole configuration: settings and cameras in their order (a camera's index is its position).
struct Config {
    EmulatorSettings settings;
    std::vector<CameraConfig> cameras;

    static Config parse(const std::string& text);
    static Config load(const std::string& path); // throws ConfigError when the file cannot be read

    // Appends one camera; returns its index.
    std::size_t add(const CameraConfig& camera);
    // Appends n cameras made from one template: ip and mac count up from the template's.
    std::size_t addRange(const CameraConfig& first, std::size_t n);
};

// A fault rule in its text form; throws ConfigError naming the word.
FaultRule parseFaultRule(const std::string& text);

} // namespace camsim
