// Parsing of the emulator's configuration text and the camera records it describes.
#include "Config.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

namespace camsim {

namespace {

// One key of a table: its name and how it reads its value into the target. A bare key (a fault
// rule's word) takes no value.
template <class Target> struct Key {
    // The exact, case-sensitive word of the text form that findKey compares against.
    const char* name;
    // A plain function pointer, so each table entry is a captureless lambda; it throws ConfigError
    // when the value does not parse.
    void (*set)(Target& target, const std::string& value);
    // Set only for fault words written without "=value"; parseFaultRule refuses a bare word given
    // a value and a valued word given none.
    bool bare = false;
};

using Value = const std::string&;

// Runs one parse; a refusal names what was being read.
template <class Parse> void naming(const std::string& name, Parse&& parse)
{
    try {
        parse();
    } catch (const ConfigError& e) {
        throw ConfigError(name + ": " + e.what());
    }
}

// Linear scan in table order; the pointer refers into a static table, so it stays valid.
template <class Target, std::size_t N>
const Key<Target>* findKey(const Key<Target> (&table)[N], const std::string& name)
{
    for (const auto& key : table)
        if (name == key.name)
            return &key;
    return nullptr;
}

template <class Target, std::size_t N>
void setKey(const Key<Target> (&table)[N], const char* what, Target& target, const std::string& name,
            const std::string& value)
{
    // An unknown name is refused before any setter runs, so the target is untouched.
    const Key<Target>* key = findKey(table, name);
    if (!key)
        throw ConfigError("unknown " + std::string(what) + " \"" + name + "\"");
    naming(name, [&] { key->set(target, value); });
}

// Names come back in table order, which is the order callers list them in.
template <class Target, std::size_t N> std::vector<std::string> keyNames(const Key<Target> (&table)[N])
{
    std::vector<std::string> names;
    for (const auto& key : table)
        names.emplace_back(key.name);
    return names;
}

// The one path for plain 16-bit keys, so every such key accepts and refuses the same forms.
std::uint16_t u16(Value v)
{
    return parseNumberAs<std::uint16_t>(v);
}

// "WxH".
std::pair<std::uint16_t, std::uint16_t> parseSize(Value v)
{
    // Splits at the first 'x' and trims both halves, e.g. "1280 x 1024" gives 1280 and 1024.
    const auto x = v.find('x');
    if (x == std::string::npos)
        throw ConfigError("bad size \"" + v + "\" (WxH)");
    return {u16(trim(v.substr(0, x))), u16(trim(v.substr(x + 1)))};
}

// "left,top,width,height" whose far corner stays within 16 bits.
std::array<std::uint16_t, 4> parseWindow(Value v)
{
    // The sums below are taken on the parsed values before narrowing, so 65000,0,600,0 gives 65600
    // and is refused instead of wrapping; a zero width or height passes here.
    const auto n = parseList(v, 4, 0xffff);
    if (n[0] + n[2] > 0xffff || n[1] + n[3] > 0xffff)
        throw ConfigError("bad window \"" + v + "\" (its far corner passes 65535)");
    return {static_cast<std::uint16_t>(n[0]), static_cast<std::uint16_t>(n[1]),
            static_cast<std::uint16_t>(n[2]), static_cast<std::uint16_t>(n[3])};
}

// Takes a changed image window when the picture's sides are within 1..kMaxPictureSide and its far
// corner within 16 bits.
void takeImageWindow(ImageParams& p, const ImageParams& trial, Value v)
{
    // Checks one axis, e.g. left 65000 with width 600 reaches 65600 and fails, and width 0 fails.
    const auto fits = [](unsigned side, unsigned at) {
        return side >= 1 && side <= kMaxPictureSide && at + side <= 0xffff;
    };
    if (!fits(trial.windowWidth, trial.windowLeft) || !fits(trial.windowHeight, trial.windowTop))
        throw ConfigError("bad window \"" + v + "\" (sides 1 to " + std::to_string(kMaxPictureSide) +
                          ", far corner within 65535)");
    // The whole trial is copied only after both axes pass, so a refusal leaves p as it was.
    p = trial;
}

void setImageWindow(ImageParams& p, std::uint16_t ImageParams::*field, Value v)
{
    // Each side is checked against the other sides already set, so key order matters: with width
    // 640, "image.window_left = 65000" is refused even if a later line would shrink the width;
    // setting the width first avoids that.
    ImageParams trial = p;
    trial.*field = u16(v);
    takeImageWindow(p, trial, v);
}

void setBit(std::uint8_t& byte, std::uint8_t bit, Value v)
{
    // Sets or clears only the given bit, e.g. flags 0x06 with reidentify on become 0x07; a later
    // line that writes the whole byte overwrites it.
    byte = static_cast<std::uint8_t>(parseFlag(v) ? (byte | bit) : (byte & ~bit));
}

// Word-to-value tables for parseChoice; the word on the left is what the text form accepts.
constexpr std::pair<const char*, Protocol> kProtocols[] = {{"newer", Protocol::Newer},
                                                           {"older", Protocol::Older}};
// "silent" maps to true, stored in olderRefusalSilent.
constexpr std::pair<const char*, bool> kRefusals[] = {{"error", false}, {"silent", true}};
// "success" maps to true, stored in upgradeSucceeds.
constexpr std::pair<const char*, bool> kUpgrades[] = {{"success", true}, {"failure", false}};
constexpr std::pair<const char*, DiscoveryReply> kDiscoveryReplies[] = {
    {"normal", DiscoveryReply::Normal},
    {"silent", DiscoveryReply::Silent},
    {"no_signature", DiscoveryReply::NoSignature},
    {"signature_only", DiscoveryReply::SignatureOnly},
    {"wrong_type", DiscoveryReply::WrongType},
    {"truncated", DiscoveryReply::Truncated},
    {"oversized", DiscoveryReply::Oversized},
    {"twice", DiscoveryReply::Twice},
};

using CameraKey = Key<CameraConfig>;
using C = CameraConfig;

// Every camera key but "reg.P.R" (Config.h describes them).
const CameraKey kCameraKeys[] = {
    {"ip", [](C& c, Value v) { c.ip = parseIpv4(v); }},
    {"mac", [](C& c, Value v) { c.mac = parseMac(v); }},
    {"model", [](C& c, Value v) { c.model = u16(v); }},
    {"model_alt", [](C& c, Value v) { c.modelAlt = u16(v); }},
    {"variant", [](C& c, Value v) { c.variant = u16(v); }},
    {"firmware", [](C& c, Value v) { c.firmware = u16(v); }},
    {"protocol", [](C& c, Value v) { c.protocol = parseChoice(v, kProtocols); }},
    {"older_refusal", [](C& c, Value v) { c.olderRefusalSilent = parseChoice(v, kRefusals); }},
    {"blocksize",
     [](C& c, Value v) {
         // Only these two values are taken; max_blocksize is bounded separately, from 8 to 65464.
         const auto n = parseNumberAs<unsigned>(v);
         if (n != 1450 && n != 2904)
             throw ConfigError("bad block size \"" + v + "\" (1450 or 2904)");
         c.blockSize = n;
     }},
    {"max_blocksize", [](C& c, Value v) { c.maxBlockSize = parseNumberAs<unsigned>(v, 65464, 8); }},
    {"sensor", [](C& c, Value v) { std::tie(c.sensorWidth, c.sensorHeight) = parseSize(v); }},
    {"window",
     [](C& c, Value v) {
         // Sets only the request window fields; the picture window in image is changed by the
         // image.window keys alone.
         const auto w = parseWindow(v);
         c.windowLeft = w[0];
         c.windowTop = w[1];
         c.windowWidth = w[2];
         c.windowHeight = w[3];
     }},
    {"quality", [](C& c, Value v) { c.quality = u16(v); }},
    {"resolution", [](C& c, Value v) { c.resolution = u16(v); }},
    {"day_night", [](C& c, Value v) { c.dayNight = parseFlag(v); }},
    {"mini", [](C& c, Value v) { c.mini = parseFlag(v); }},
    {"proc", [](C& c, Value v) { c.proc = u16(v); }},
    {"net", [](C& c, Value v) { c.net = u16(v); }},
    {"reg118", [](C& c, Value v) { c.reg118 = u16(v); }},
    {"mains", [](C& c, Value v) { c.mains = parseNumberAs<std::uint16_t>(v, 255); }},
    {"text",
     [](C& c, Value v) {
         // Counts bytes of the std::string, five at most for registers 171 to 175.
         if (v.size() > 5)
             throw ConfigError("bad text \"" + v + "\" (at most 5 characters)");
         c.text = v;
     }},
    {"board", [](C& c, Value v) { c.board = u16(v); }},
    {"upgrade", [](C& c, Value v) { c.upgradeSucceeds = parseChoice(v, kUpgrades); }},
    {"upgrade_ms",
     [](C& c, Value v) { c.upgradeMs = v == "never" ? kNeverBack : parseNumberAs<unsigned>(v, 86400000); }},
    {"upgrade_firmware", [](C& c, Value v) { c.upgradeFirmware = u16(v); }},
    {"upgrade_proc", [](C& c, Value v) { c.upgradeProc = u16(v); }},
    {"upgrade_net", [](C& c, Value v) { c.upgradeNet = u16(v); }},
    {"silent", [](C& c, Value v) { c.silent = parseFlag(v); }},
    {"discovery", [](C& c, Value v) { c.discovery = parseChoice(v, kDiscoveryReplies); }},
    {"fault", [](C& c, Value v) { c.faults.push_back(parseFaultRule(v)); }},

    {"image.mac", [](C& c, Value v) { c.image.mac = parseMac(v); }},
    {"image.firmware", [](C& c, Value v) { c.image.firmwareVersion = parseNumberAs<std::uint32_t>(v); }},
    {"image.multi_sensor", [](C& c, Value v) { c.image.multiSensor = parseFlag(v); }},
    {"image.window",
     [](C& c, Value v) {
         // All four sides are checked together here, unlike the one-side keys below, so a window
         // that moves and shrinks at once is accepted.
         const auto w = parseList(v, 4, 0xffff);
         ImageParams trial = c.image;
         trial.windowLeft = static_cast<std::uint16_t>(w[0]);
         trial.windowTop = static_cast<std::uint16_t>(w[1]);
         trial.windowWidth = static_cast<std::uint16_t>(w[2]);
         trial.windowHeight = static_cast<std::uint16_t>(w[3]);
         takeImageWindow(c.image, trial, v);
     }},
    {"image.window_left", [](C& c, Value v) { setImageWindow(c.image, &ImageParams::windowLeft, v); }},
    {"image.window_top", [](C& c, Value v) { setImageWindow(c.image, &ImageParams::windowTop, v); }},
    {"image.window_width", [](C& c, Value v) { setImageWindow(c.image, &ImageParams::windowWidth, v); }},
    {"image.window_height", [](C& c, Value v) { setImageWindow(c.image, &ImageParams::windowHeight, v); }},
    {"image.quality", [](C& c, Value v) { c.image.quality = parseNumberAs<int>(v, 255); }},
    {"image.trailer_flags", [](C& c, Value v) { c.image.trailerFlags = parseNumberAs<std::uint8_t>(v); }},
    {"image.reidentify", [](C& c, Value v) { setBit(c.image.trailerFlags, 0x01, v); }},
    {"image.window_flags", [](C& c, Value v) { c.image.windowFlags = parseNumberAs<std::uint8_t>(v); }},
    {"image.full_size", [](C& c, Value v) { setBit(c.image.windowFlags, 0x04, v); }},
    {"image.sensor", [](C& c, Value v) { c.image.sensorIndex = parseNumberAs<unsigned>(v, 3); }},
    {"image.zoom", [](C& c, Value v) { c.image.zoom = parseFlag(v); }},
    {"image.motion",
     [](C& c, Value v) {
         // Only as many bytes as were parsed are copied, e.g. "0a0b" replaces the first two bytes
         // and keeps the rest of the matrix.
         const auto bytes = parseHexBytes(v, c.image.motion.size());
         std::copy(bytes.begin(), bytes.end(), c.image.motion.begin());
     }},
    {"image.motion_extended", [](C& c, Value v) { c.image.motionExtended = parseFlag(v); }},
    {"image.crop",
     [](C& c, Value v) {
         // Each number is limited to 255 before it is narrowed to a byte.
         const auto n = parseList(v, 4, 255);
         std::transform(n.begin(), n.end(), c.image.crop.begin(),
                        [](std::uint64_t b) { return static_cast<std::uint8_t>(b); });
     }},
    {"image.iframe", [](C& c, Value v) { c.image.iframeOverride = v == "auto"    ? -1
                                                                  : parseFlag(v) ? 1
                                                                                 : 0; }},
    {"image.trailer_length",
     [](C& c, Value v) {
         // "natural" leaves the length to the reply builder; a number fixes it, up to
         // kMaxTrailerLength.
         c.image.trailerLength =
             v == "natural" ? std::nullopt : std::optional<std::size_t>(parseNumber(v, kMaxTrailerLength));
     }},
    {"image.h264_zero_start", [](C& c, Value v) { c.image.h264ZeroStart = parseFlag(v); }},
    {"image.h264_iframe_bytes",
     [](C& c, Value v) { c.image.h264IFrameBytes = parseNumber(v, kMaxFrameBytes, kMinFrameBytes); }},
    {"image.h264_pframe_bytes",
     [](C& c, Value v) { c.image.h264PFrameBytes = parseNumber(v, kMaxFrameBytes, kMinFrameBytes); }},
};

using EmulatorKey = Key<EmulatorSettings>;
using E = EmulatorSettings;

// Keys of the [emulator] section; the setters parse, range-check and assign with no other effect.
const EmulatorKey kEmulatorKeys[] = {
    {"tftp_port", [](E& e, Value v) { e.tftpPort = u16(v); }},
    {"discovery_port", [](E& e, Value v) { e.discoveryPort = u16(v); }},
    {"discovery_bind",
     [](E& e, Value v) {
         // "none" becomes nullopt, meaning no discovery socket is opened.
         e.discoveryBind = v == "none" ? std::nullopt : std::optional<std::uint32_t>(parseIpv4(v));
     }},
    {"discovery_gap_us", [](E& e, Value v) { e.discoveryGapUs = parseNumberAs<unsigned>(v, 1000000); }},
    {"retransmit_ms", [](E& e, Value v) { e.retransmitMs = parseNumberAs<unsigned>(v, 60000, 1); }},
    {"retransmit_limit", [](E& e, Value v) { e.retransmitLimit = parseNumberAs<unsigned>(v, 100); }},
};

using FaultWord = Key<FaultRule>;
using F = FaultRule;

// The words of a fault rule; the bare ones take no value. A new knob of the emulator is one field
// of FaultRule, one word here and its use in Transfers.cpp (requestFault or packetFate).
const FaultWord kFaultWords[] = {
    {"match", [](F& f, Value v) { f.match = v; }},
    {"count", [](F& f, Value v) { f.count = v == "-1" ? -1 : parseNumberAs<int>(v, 1000000000); }},
    {"drop_every", [](F& f, Value v) { f.dropEvery = parseNumberAs<unsigned>(v); }},
    {"duplicate_every", [](F& f, Value v) { f.duplicateEvery = parseNumberAs<unsigned>(v); }},
    {"delay_ms", [](F& f, Value v) { f.delayMs = parseNumberAs<unsigned>(v); }},
    {"error", [](F& f, Value v) { f.errorCode = u16(v); }},
    {"wrong_port", [](F& f, Value) { f.wrongPort = true; }, true},
    {"silent", [](F& f, Value) { f.silent = true; }, true},
    {"twin_ms", [](F& f, Value v) { f.twinMs = parseNumberAs<int>(v, 60000); }},
};

} // namespace

bool FaultRule::matches(const std::string& fileName) const
{
    // A count of 0 stops matching; -1 is nonzero and keeps matching. An empty match compares zero
    // characters and matches any name, and a name shorter than match never matches.
    return count != 0 && fileName.compare(0, match.size(), match) == 0;
}

std::vector<std::string> FaultRule::words()
{
    // The text form's words, in table order.
    return keyNames(kFaultWords);
}

FaultRule parseFaultRule(const std::string& text)
{
    // Words are split on blanks, so a match prefix cannot contain a blank; a word given twice
    // keeps its later value.
    FaultRule rule;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        // For a bare word eq is npos, and substr keeps the whole word as the name.
        const auto eq = word.find('=');
        const std::string name = word.substr(0, eq);
        const FaultWord* key = findKey(kFaultWords, name);
        // An unknown word is also refused here as a "bad word", so setKey never reports it as
        // unknown.
        if (!key || key->bare != (eq == std::string::npos))
            throw ConfigError("bad word \"" + word + "\"");
        // The value is everything after the first '=', so "match=getreg?page=3;reg=122;" keeps
        // "getreg?page=3;reg=122;".
        setKey(kFaultWords, "fault word", rule, name,
               eq == std::string::npos ? std::string() : word.substr(eq + 1));
    }
    return rule;
}

void CameraConfig::set(const std::string& rawKey, const std::string& rawValue)
{
    const std::string key = trim(rawKey);
    const std::string value = trim(rawValue);
    // A prefix test: rfind starting at 0 matches only at the start.
    if (key.rfind("reg.", 0) == 0) {
        naming(key, [&] {
            // Exactly two dots are needed: "reg.3.122" gives page "3" and register "122", while
            // "reg.3" and "reg.3.1.2" are refused.
            const auto dot = key.find('.', 4);
            if (dot == std::string::npos || key.find('.', dot + 1) != std::string::npos)
                throw ConfigError("bad register key (reg.PAGE.REGISTER)");
            // Page and register are each limited to 255.
            const auto page = parseNumberAs<unsigned>(trim(key.substr(4, dot - 4)), 255);
            const auto reg = parseNumberAs<unsigned>(trim(key.substr(dot + 1)), 255);
            // Appended, not replaced; a repeated register keeps both entries, applied in order, so
            // the later value wins.
            registers.push_back({page, reg, u16(value)});
        });
        return;
    }
    setKey(kCameraKeys, "camera key", *this, key, value);
}

std::vector<std::string> CameraConfig::keys()
{
    auto names = keyNames(kCameraKeys);
    // A pattern name for listings, not an entry of kCameraKeys.
    names.emplace_back("reg.P.R");
    return names;
}

void EmulatorSettings::set(const std::string& key, const std::string& value)
{
    // Keys and values are trimmed here, as CameraConfig::set does for its own.
    setKey(kEmulatorKeys, "emulator key", *this, trim(key), trim(value));
}

std::vector<std::string> EmulatorSettings::keys()
{
    return keyNames(kEmulatorKeys);
}

std::size_t Config::add(const CameraConfig& camera)
{
    // The camera is copied in; its index is its position and stays fixed while cameras are only
    // appended.
    cameras.push_back(camera);
    return cameras.size() - 1;
}

std::size_t Config::addRange(const CameraConfig& first, std::size_t n)
{
    // The index of the first new camera; with n = 0 nothing is added and this is the current size.
    std::size_t index = cameras.size();
    // The six MAC bytes as one 48-bit number, first byte most significant.
    std::uint64_t mac = 0;
    for (auto b : first.mac)
        mac = (mac << 8) | b;
    // The last address must still fit: ip 0xfffffffa with n = 6 ends at 0xffffffff and passes,
    // while n = 7 would reach 0x100000000 and is refused.
    if (static_cast<std::uint64_t>(first.ip) + n > 0x100000000ull || mac + n > 0x1000000000000ull)
        throw ConfigError("camera range runs past the last address");
    for (std::size_t i = 0; i < n; ++i) {
        CameraConfig camera = first;
        camera.ip = first.ip + static_cast<std::uint32_t>(i);
        std::uint64_t m = mac + i;
        // Written back from the last byte, so carries move up: 02:4b:56:01:00:ff plus 1 gives
        // 02:4b:56:01:01:00.
        for (int b = 5; b >= 0; --b, m >>= 8)
            camera.mac[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(m & 0xff);
        cameras.push_back(std::move(camera));
    }
    return index;
}

Config Config::parse(const std::string& text)
{
    Config config;
    // The section the next key line belongs to; keys before any header are refused.
    enum class Section { None, Emulator, Defaults, Camera } section = Section::None;
    // Defaults accumulate across every [defaults] section, and each camera copies them when its
    // header is read, so later defaults never reach an earlier camera.
    CameraConfig defaults;
    CameraConfig current;
    std::size_t count = 0;
    // Adds the pending camera section's range; it runs at each new header and once at the end, so
    // a camera is added only once its keys are complete.
    auto flush = [&] {
        if (section == Section::Camera)
            config.addRange(current, count);
    };

    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Trimmed before the comment test, so an indented '#' line is a comment too.
        std::string s = trim(line);
        if (s.empty() || s[0] == '#')
            continue;
        try {
            if (s.front() == '[') {
                if (s.back() != ']')
                    throw ConfigError("bad section \"" + s + "\"");
                flush();
                // The text between the brackets, split on blanks into a name and an optional
                // count.
                std::istringstream head(s.substr(1, s.size() - 2));
                std::string name;
                std::string extra;
                head >> name;
                if (name == "emulator") {
                    section = Section::Emulator;
                } else if (name == "defaults") {
                    section = Section::Defaults;
                } else if (name == "camera") {
                    section = Section::Camera;
                    current = defaults;
                    // A bare [camera] is one camera; a count is taken up to 65536, and [camera 0]
                    // adds none.
                    count = 1;
                    if (head >> extra)
                        naming("camera count", [&] { count = parseNumberAs<std::size_t>(extra, 65536); });
                } else {
                    throw ConfigError("unknown section \"" + s + "\"");
                }
                // Any further word is refused, e.g. "[camera 3 x]" or "[emulator 2]".
                if (head >> extra)
                    throw ConfigError("bad section \"" + s + "\"");
                continue;
            }
            // Split at the first '=', so values may themselves contain '='.
            auto eq = s.find('=');
            if (eq == std::string::npos)
                throw ConfigError("expected key = value");
            std::string key = trim(s.substr(0, eq));
            std::string value = trim(s.substr(eq + 1));
            switch (section) {
            case Section::Emulator:
                config.settings.set(key, value);
                break;
            case Section::Defaults:
                defaults.set(key, value);
                break;
            case Section::Camera:
                current.set(key, value);
                break;
            case Section::None:
                throw ConfigError("key outside a section");
            }
        } catch (const ConfigError& e) {
            // The number counts every line from 1, blank and comment lines included.
            throw ConfigError("line " + std::to_string(number) + ": " + e.what());
        }
    }
    // Adds the last camera section, which no later header flushed.
    flush();
    return config;
}

Config Config::load(const std::string& path)
{
    // Read in binary so the text reaches parse byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ConfigError("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

} // namespace camsim
