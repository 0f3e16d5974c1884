// The harness of the parameter case tables: the expected register accesses of a case, its call
// through the client's accessor maps and the scripted run under both protocols.
#include "parameters/ParameterCase.h"

#include <cstdio>
#include <map>
#include <ostream>
#include <utility>

namespace tamvik::test {

// Lets googletest print a case by its name alone when it names a failing parameter.
void PrintTo(const ParameterCase& c, std::ostream* os)
{
    *os << c.name;
}

void PrintTo(RegisterCamera::Protocol protocol, std::ostream* os)
{
    *os << (protocol == RegisterCamera::Protocol::older ? "older" : "newer");
}

// Looks up both accessors of p in the client's maps. A direction the client lacks comes back as
// nullptr, which checkCall and checkPowerOn assert against.
ParameterAccessor accessorOf(const KestroClient& client, CAMERA_PARAMETER p)
{
    const auto setter = client.Setters().find(p);
    const auto getter = client.Getters().find(p);
    return {p, setter == client.Setters().end() ? nullptr : setter->second,
            getter == client.Getters().end() ? nullptr : getter->second};
}

// Keeps every line except page selections, the lines starting "set 127=". The newer protocol and
// the emulator runs are compared against this stripped log.
Log withoutPageSelections(const Log& log)
{
    Log out;
    for (const auto& line : log)
        if (line.rfind("set 127=", 0) != 0)
            out.push_back(line);
    return out;
}

// Returns the page of the last selection in the log, read from the text after the eight characters
// of "set 127=", or otherwise when there is none. For example, "set 127=6" followed by "get 6.66"
// gives 6.
int pageLeft(const Log& log, int otherwise)
{
    int page = otherwise;
    for (const auto& line : log)
        if (line.rfind("set 127=", 0) == 0)
            page = std::stoi(line.substr(8));
    return page;
}

// Lists every register a case reads, from its "get P.R" lines, with value 0 unless before presets
// it, plus every preset even if it is unread. The map sorts by page then register and merges
// duplicates.
CaseRegisters registersRead(const ParameterCase& c)
{
    std::map<std::pair<int, int>, std::uint16_t> regs;
    for (const auto& line : c.log) {
        int page = 0, reg = 0;
        if (std::sscanf(line.c_str(), "get %d.%d", &page, &reg) == 2)
            regs[{page, reg}] = 0;
    }
    for (const auto& r : c.before)
        regs[{r.page, r.reg}] = r.value;
    CaseRegisters out;
    for (const auto& [key, value] : regs)
        out.push_back({key.first, key.second, value});
    return out;
}

// Collects the final value of each register written, with the last "set P.R=V" winning. Page
// selections match only one conversion, since after 127 sscanf meets '=' instead of '.', so they
// are skipped.
CaseRegisters registersWritten(const Log& log)
{
    std::map<std::pair<int, int>, std::uint16_t> regs;
    for (const auto& line : log) {
        int page = 0, reg = 0, value = 0;
        if (std::sscanf(line.c_str(), "set %d.%d=%d", &page, &reg, &value) == 3)
            regs[{page, reg}] = static_cast<std::uint16_t>(value);
    }
    CaseRegisters out;
    for (const auto& [key, value] : regs)
        out.push_back({key.first, key.second, value});
    return out;
}

// Copies the cached windows and lighting, which run applies without touching the identified
// record.
void applyCaches(LinkTestClient& client, const CaseCamera& c)
{
    client.sensorLeft = c.sensorLeft;
    client.sensorTop = c.sensorTop;
    client.sensorWidth = c.sensorWidth;
    client.sensorHeight = c.sensorHeight;
    client.blackWhiteLeft = c.blackWhiteLeft;
    client.blackWhiteTop = c.blackWhiteTop;
    client.blackWhiteWidth = c.blackWhiteWidth;
    client.blackWhiteHeight = c.blackWhiteHeight;
    client.lighting = c.lighting;
    client.lightingFix = c.lightingFix;
}

void applyCamera(LinkTestClient& client, const CaseCamera& c)
{
    client.camera.firmwareVersion = c.firmware;
    client.camera.reg120 = c.reg120;
    client.camera.miniCamera = c.mini ? 1 : 0;
    client.sensorIndex = c.sensor;
    client.msResolution = c.msResolution;
    client.camera.dayNight = c.dayNight ? 1 : 0;
    applyCaches(client, c);
    // the quality table of the firmware, as identification selects it
    client.JpegQuality().SelectConformity(c.firmware);
}

// Calls the case's accessor and checks its outcome. A success expects no exception and, for a
// getter, a result equal to the case's call value. Every failure kind expects that exception type
// with the case's message.
void checkCall(KestroClient& client, const ParameterCase& c)
{
    const ParameterAccessor a = accessorOf(client, c.parameter);
    long result = 0;
    auto call = [&] {
        if (c.call.setter)
            (client.*a.setter)(c.call.value);
        else
            result = (client.*a.getter)();
    };
    // The ASSERT ends the check before a null member pointer is called.
    ASSERT_TRUE(c.call.setter ? a.setter != nullptr : a.getter != nullptr);
    switch (c.outcome.kind) {
    case Fails::none:
        EXPECT_EQ(raised<EVKException>(call), kNoException);
        if (!c.call.setter) {
            EXPECT_EQ(result, c.call.value);
        }
        break;
    case Fails::outOfRange:
        EXPECT_EQ(raised<EVKParameterOutOfRange>(call), c.outcome.message);
        break;
    case Fails::unknown:
        EXPECT_EQ(raised<EVKParameterUnknown>(call), c.outcome.message);
        break;
    case Fails::cameraUnknown:
        EXPECT_EQ(raised<EVKCameraUnknown>(call), c.outcome.message);
        break;
    case Fails::notSupported:
        EXPECT_EQ(raised<EVKNotSupported>(call), c.outcome.message);
        break;
    case Fails::refused:
        EXPECT_EQ(raised<EVKException>(call), c.outcome.message);
        break;
    }
}

// Names each scripted test after its case plus its protocol, e.g. EnabledSensor2_older.
std::string scriptedName(const ::testing::TestParamInfo<ScriptedParam>& info)
{
    const bool older = std::get<0>(info.param) == RegisterCamera::Protocol::older;
    return std::string(std::get<1>(info.param).name) + (older ? "_older" : "_newer");
}

// Runs one case on the scripted camera. The older protocol must log the whole case log, page
// selections included, and the newer one the log without them. Under both, the same page must be
// left selected.
void ScriptedCaseTest::run()
{
    const auto& [protocol, c] = GetParam();
    useModel(c.camera.model, c.camera.firmware);
    applyCamera(client, c.camera);
    for (const auto& r : c.before)
        camera.setReg(r.page, r.reg, r.value);
    constexpr int kNoPage = 99; // no accessor uses it, so a selection shows
    client.page = kNoPage;
    // A recognisable starting trace, so a case expecting a trace shows whether the accessor
    // replaced it.
    client.trace = "(before)";
    checkCall(client, c);
    EXPECT_EQ(log(), protocol == RegisterCamera::Protocol::older ? c.log : withoutPageSelections(c.log));
    EXPECT_EQ(client.page, pageLeft(c.log, kNoPage)) << "page left selected";
    if (c.trace) {
        EXPECT_EQ(client.trace, c.trace);
    }
}

// Pairs every case with each protocol, all newer runs before all older ones, so a table of 50
// cases gives 100 parameters.
std::vector<ScriptedParam> scriptedParams(const std::vector<ParameterCase>& table)
{
    std::vector<ScriptedParam> params;
    params.reserve(2 * table.size());
    for (const auto protocol : {RegisterCamera::Protocol::newer, RegisterCamera::Protocol::older})
        for (const auto& c : table)
            params.emplace_back(protocol, c);
    return params;
}

} // namespace tamvik::test
