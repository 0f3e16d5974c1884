// Parsing of the emulator's configuration text and the camera records it describes.
#include "Config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace camsim {

namespace {

std::string trim(const std::string& s)
{
    auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

[[noreturn]] void bad(const std::string& what, const std::string& value)
{
    throw ConfigError("bad " + what + ": \"" + value + "\"");
}

// Unsigned number in decimal or with a 0x prefix in hexadecimal, at most max.
std::uint64_t parseNumber(const std::string& text, std::uint64_t max, const std::string& what)
{
    std::string s = trim(text);
    int base = 10;
    std::size_t start = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        start = 2;
    }
    std::uint64_t value = 0;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, value, base);
    if (s.size() == start || ec != std::errc() || ptr != last || value > max)
        bad(what, text);
    return value;
}

std::uint16_t parse16(const std::string& text, const std::string& what)
{
    return static_cast<std::uint16_t>(parseNumber(text, 0xffff, what));
}

unsigned parseUnsigned(const std::string& text, const std::string& what)
{
    return static_cast<unsigned>(parseNumber(text, 0xffffffffu, what));
}

bool parseFlag(const std::string& text, const std::string& what)
{
    std::string s = trim(text);
    if (s == "1" || s == "yes" || s == "true" || s == "on")
        return true;
    if (s == "0" || s == "no" || s == "false" || s == "off")
        return false;
    bad(what, text);
}

std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(trim(part));
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

DiscoveryReply parseDiscovery(const std::string& text)
{
    static const std::pair<const char*, DiscoveryReply> kNames[] = {
        {"normal", DiscoveryReply::Normal},
        {"silent", DiscoveryReply::Silent},
        {"no_signature", DiscoveryReply::NoSignature},
        {"signature_only", DiscoveryReply::SignatureOnly},
        {"wrong_type", DiscoveryReply::WrongType},
        {"truncated", DiscoveryReply::Truncated},
        {"oversized", DiscoveryReply::Oversized},
        {"twice", DiscoveryReply::Twice},
    };
    for (const auto& [name, value] : kNames)
        if (trim(text) == name)
            return value;
    bad("discovery reply", text);
}

} // namespace

std::uint32_t parseIpv4(const std::string& text)
{
    auto parts = splitOn(trim(text), '.');
    if (parts.size() != 4)
        bad("IPv4 address", text);
    std::uint32_t ip = 0;
    for (const auto& part : parts) {
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            bad("IPv4 address", text);
        ip = (ip << 8) | static_cast<std::uint32_t>(parseNumber(part, 255, "IPv4 address"));
    }
    return ip;
}

std::string ipv4Text(std::uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xff) + "." +
           std::to_string((ip >> 8) & 0xff) + "." + std::to_string(ip & 0xff);
}

std::array<std::uint8_t, 6> parseMac(const std::string& text)
{
    std::string s = trim(text);
    std::replace(s.begin(), s.end(), '-', ':');
    auto parts = splitOn(s, ':');
    if (parts.size() != 6)
        bad("MAC address", text);
    std::array<std::uint8_t, 6> mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& part = parts[i];
        if (part.empty() || part.size() > 2 ||
            !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
            bad("MAC address", text);
        mac[i] = static_cast<std::uint8_t>(std::stoul(part, nullptr, 16));
    }
    return mac;
}

std::string macText(const std::array<std::uint8_t, 6>& mac)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i != 0)
            out += ':';
        out += kHex[mac[i] >> 4];
        out += kHex[mac[i] & 15];
    }
    return out;
}

bool FaultRule::matches(const std::string& fileName) const
{
    return count != 0 && fileName.compare(0, match.size(), match) == 0;
}

FaultRule parseFaultRule(const std::string& text)
{
    FaultRule rule;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        auto eq = word.find('=');
        std::string key = word.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        if (key == "match")
            rule.match = value;
        else if (key == "count")
            rule.count = value == "-1" ? -1 : static_cast<int>(parseNumber(value, 1000000000, "fault count"));
        else if (key == "drop_every")
            rule.dropEvery = parseUnsigned(value, "fault drop_every");
        else if (key == "duplicate_every")
            rule.duplicateEvery = parseUnsigned(value, "fault duplicate_every");
        else if (key == "delay_ms")
            rule.delayMs = parseUnsigned(value, "fault delay_ms");
        else if (key == "error")
            rule.errorCode = parse16(value, "fault error code");
        else if (key == "wrong_port" && eq == std::string::npos)
            rule.wrongPort = true;
        else if (key == "silent" && eq == std::string::npos)
            rule.silent = true;
        else
            bad("fault rule word", word);
    }
    return rule;
}

void CameraConfig::set(const std::string& rawKey, const std::string& rawValue)
{
    const std::string key = trim(rawKey);
    const std::string value = trim(rawValue);
    if (key == "ip") {
        ip = parseIpv4(value);
    } else if (key == "mac") {
        mac = parseMac(value);
    } else if (key == "model") {
        model = parse16(value, key);
    } else if (key == "model_alt") {
        modelAlt = parse16(value, key);
    } else if (key == "variant") {
        variant = parse16(value, key);
    } else if (key == "firmware") {
        firmware = parse16(value, key);
    } else if (key == "protocol") {
        if (value == "newer")
            protocol = Protocol::Newer;
        else if (value == "older")
            protocol = Protocol::Older;
        else
            bad(key, value);
    } else if (key == "older_refusal") {
        if (value == "error")
            olderRefusalSilent = false;
        else if (value == "silent")
            olderRefusalSilent = true;
        else
            bad(key, value);
    } else if (key == "blocksize") {
        blockSize = parseUnsigned(value, key);
        if (blockSize != 1450 && blockSize != 2904)
            bad(key, value);
    } else if (key == "max_blocksize") {
        maxBlockSize = static_cast<unsigned>(parseNumber(value, 65464, key));
        if (maxBlockSize < 8)
            bad(key, value);
    } else if (key == "sensor") {
        auto x = value.find('x');
        if (x == std::string::npos)
            bad(key, value);
        sensorWidth = parse16(value.substr(0, x), key);
        sensorHeight = parse16(value.substr(x + 1), key);
    } else if (key == "window") {
        auto parts = splitOn(value, ',');
        if (parts.size() != 4)
            bad(key, value);
        windowLeft = parse16(parts[0], key);
        windowTop = parse16(parts[1], key);
        windowWidth = parse16(parts[2], key);
        windowHeight = parse16(parts[3], key);
        if (windowLeft + windowWidth > 0xffff || windowTop + windowHeight > 0xffff)
            bad(key, value);
    } else if (key == "quality") {
        quality = parse16(value, key);
    } else if (key == "resolution") {
        resolution = parse16(value, key);
    } else if (key == "day_night") {
        dayNight = parseFlag(value, key);
    } else if (key == "mini") {
        mini = parseFlag(value, key);
    } else if (key == "proc") {
        proc = parse16(value, key);
    } else if (key == "net") {
        net = parse16(value, key);
    } else if (key == "reg118") {
        reg118 = parse16(value, key);
    } else if (key == "mains") {
        mains = static_cast<std::uint16_t>(parseNumber(value, 255, key));
    } else if (key == "text") {
        if (value.size() > 5)
            bad(key, value);
        text = value;
    } else if (key == "board") {
        board = parse16(value, key);
    } else if (key == "upgrade") {
        if (value == "success")
            upgradeSucceeds = true;
        else if (value == "failure")
            upgradeSucceeds = false;
        else
            bad(key, value);
    } else if (key == "upgrade_ms") {
        upgradeMs = value == "never" ? kNeverBack : static_cast<unsigned>(parseNumber(value, 86400000, key));
    } else if (key == "upgrade_firmware") {
        upgradeFirmware = parse16(value, key);
    } else if (key == "upgrade_proc") {
        upgradeProc = parse16(value, key);
    } else if (key == "upgrade_net") {
        upgradeNet = parse16(value, key);
    } else if (key == "silent") {
        silent = parseFlag(value, key);
    } else if (key == "discovery") {
        discovery = parseDiscovery(value);
    } else if (key.rfind("reg.", 0) == 0) {
        auto parts = splitOn(key.substr(4), '.');
        if (parts.size() != 2)
            bad("register key", key);
        registers.push_back({static_cast<unsigned>(parseNumber(parts[0], 255, "register page")),
                             static_cast<unsigned>(parseNumber(parts[1], 255, "register number")),
                             parse16(value, key)});
    } else if (key == "fault") {
        faults.push_back(parseFaultRule(value));
    } else if (key.rfind("image.", 0) == 0) {
        if (!setImageParam(image, key.substr(6), value))
            bad(key, value);
    } else {
        throw ConfigError("unknown camera key \"" + key + "\"");
    }
}

void EmulatorSettings::set(const std::string& rawKey, const std::string& rawValue)
{
    const std::string key = trim(rawKey);
    const std::string value = trim(rawValue);
    if (key == "tftp_port")
        tftpPort = parse16(value, key);
    else if (key == "discovery_port")
        discoveryPort = parse16(value, key);
    else if (key == "discovery_bind")
        discoveryBind = value == "none" ? std::nullopt : std::optional<std::uint32_t>(parseIpv4(value));
    else if (key == "discovery_gap_us")
        discoveryGapUs = static_cast<unsigned>(parseNumber(value, 1000000, key));
    else if (key == "retransmit_ms") {
        retransmitMs = static_cast<unsigned>(parseNumber(value, 60000, key));
        if (retransmitMs == 0)
            bad(key, value);
    } else if (key == "retransmit_limit")
        retransmitLimit = static_cast<unsigned>(parseNumber(value, 100, key));
    else
        throw ConfigError("unknown emulator key \"" + key + "\"");
}

std::size_t Config::add(const CameraConfig& camera)
{
    cameras.push_back(camera);
    return cameras.size() - 1;
}

std::size_t Config::addRange(const CameraConfig& first, std::size_t n)
{
    std::size_t index = cameras.size();
    std::uint64_t mac = 0;
    for (auto b : first.mac)
        mac = (mac << 8) | b;
    if (static_cast<std::uint64_t>(first.ip) + n > 0x100000000ull || mac + n > 0x1000000000000ull)
        throw ConfigError("camera range runs past the last address");
    for (std::size_t i = 0; i < n; ++i) {
        CameraConfig camera = first;
        camera.ip = first.ip + static_cast<std::uint32_t>(i);
        std::uint64_t m = mac + i;
        for (int b = 5; b >= 0; --b, m >>= 8)
            camera.mac[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(m & 0xff);
        cameras.push_back(std::move(camera));
    }
    return index;
}

Config Config::parse(const std::string& text)
{
    Config config;
    enum class Section { None, Emulator, Defaults, Camera } section = Section::None;
    CameraConfig defaults;
    CameraConfig current;
    std::size_t count = 0;
    auto flush = [&] {
        if (section == Section::Camera)
            config.addRange(current, count);
    };

    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string s = trim(line);
        if (s.empty() || s[0] == '#')
            continue;
        try {
            if (s.front() == '[') {
                if (s.back() != ']')
                    throw ConfigError("bad section \"" + s + "\"");
                flush();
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
                    count = 1;
                    if (head >> extra)
                        count = static_cast<std::size_t>(parseNumber(extra, 65536, "camera count"));
                } else {
                    throw ConfigError("unknown section \"" + s + "\"");
                }
                if (head >> extra)
                    throw ConfigError("bad section \"" + s + "\"");
                continue;
            }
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
            throw ConfigError("line " + std::to_string(number) + ": " + e.what());
        }
    }
    flush();
    return config;
}

Config Config::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ConfigError("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

} // namespace camsim
