// The main cases of a parameter table against the emulator, on one identified camera of every model
// family.
#include "parameters/FamilyCases.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/EmulatorConfig.h"
#include "support/netns.h"

namespace tamvik::test {

// Builds seventeen emulated cameras in a fixed order, all on the given firmware. The order is the
// seven models of the single list, then the three of the multi list, then the single list again as
// mini cameras. The position n is counted from 1 before each push and gives both the last address
// byte and the last MAC byte, so the third camera is 127.0.2.3.
std::vector<camsim::CameraConfig> familyCameras(std::uint32_t firmware)
{
    const std::uint16_t single[] = {cmGENERIC,    cmQXGA,         cmQXGA_H264,        cmHD_H264,
                                    cmHIRES_H264, cmQXGA_COMPACT, cmQXGA_COMPACT_H264};
    const std::uint16_t multi[] = {cmMULTI, cmMULTI_H264, cmMULTI_ALT};
    std::vector<camsim::CameraConfig> cameras;
    auto add = [&](std::uint16_t model, bool mini) {
        camsim::CameraConfig c;
        const auto n = static_cast<std::uint8_t>(cameras.size() + 1);
        c.ip = 0x7f000200u + n; // 127.0.2.n
        c.mac = {0x02, 0x4b, 0x56, 0x00, 0x12, n};
        c.model = model;
        if (model == cmMULTI_ALT) {
            c.model = cmMULTI; // a multi-sensor camera reveals the alternative in register 98
            c.modelAlt = cmMULTI_ALT;
        }
        c.firmware = firmware;
        c.dayNight = model == cmMULTI_H264; // the one multi-sensor camera with day/night switching
        c.reg118 = 5;
        c.proc = kFamilyLogic;
        c.mini = mini;
        cameras.push_back(c);
    };
    for (auto m : single)
        add(m, false);
    for (auto m : multi)
        add(m, false);
    for (auto m : single)
        add(m, true);
    return cameras;
}

// Decides whether a case's camera matches an identified record. The model itself is not compared,
// only whether both are multi-sensor, so a case written for one single-sensor model runs on every
// single-sensor family camera with equal firmware. Mini-camera parameters, cpSC_ENABLED to
// cpSC_OPTO_INPUT, must also agree on the mini flag. A gamma getter must also agree on which side
// of 64017 register 120 falls.
bool holdsOn(const ParameterCase& c, const KestroClientInherit1::Camera& record)
{
    const bool mini = c.parameter >= cpSC_ENABLED && c.parameter <= cpSC_OPTO_INPUT;
    const bool logic = c.parameter == cpGAMMA && !c.call.setter;
    return IsMultiSensorModel(c.camera.model) == (record.multiSensor != 0) &&
           c.camera.firmware == record.firmwareVersion &&
           (!mini || c.camera.mini == (record.miniCamera != 0)) &&
           (!logic || (c.camera.reg120 >= 64017) == (record.reg120 >= 64017));
}

// Rewrites an emulated camera's requests into the case log format, "get P.R" and "set P.R=V". Any
// other request name is kept verbatim, so an unexpected request shows in the comparison.
Log requestLog(const camsim::Emulator& emu, std::size_t camera)
{
    Log log;
    for (const auto& r : emu.requests(camera)) {
        const char* name = r.fileName.c_str();
        int page = 0, reg = 0, value = 0, used = 0;
        // %n records how far the pattern matched, so only a name that ends right after the closing
        // semicolon counts. When the semicolon is missing, used stays 0 and name[0] is not the
        // terminator, so the raw name is logged.
        if (std::sscanf(name, "getreg?page=%d;reg=%d;%n", &page, &reg, &used) == 2 && name[used] == 0)
            log.push_back("get " + std::to_string(page) + "." + std::to_string(reg));
        else if (std::sscanf(name, "setreg?page=%d;reg=%d;val=%d;%n", &page, &reg, &value, &used) == 3 &&
                 name[used] == 0)
            log.push_back("set " + std::to_string(page) + "." + std::to_string(reg) + "=" +
                          std::to_string(value));
        else
            log.push_back(r.fileName);
    }
    return log;
}

void FamilyCasesTest::SetUp()
{
    TAMVIK_REQUIRE_NETNS();
    identifyFamilies(kFamilyFirmware);
}

// Rebuilds the emulator from familyCameras and identifies each camera through its own client, in
// config order. As a result clients[i] addresses emulator camera i, the index run and requestLog
// pass to the emulator.
void FamilyCasesTest::identifyFamilies(std::uint32_t firmware)
{
    // Clients are dropped before the emulator is destroyed, so none outlives the emulator it was
    // identified against.
    clients.clear();
    emu.reset();
    const auto configs = familyCameras(firmware);
    emu = std::make_unique<camsim::Emulator>(configOf(configs));
    emu->start();
    for (const auto& config : configs) {
        auto client = std::make_unique<LinkTestClient>(1);
        client->SetHost(camsim::ipv4Text(config.ip));
        client->UpdateCamera();
        clients.push_back(std::move(client));
    }
}

// Reads every available getter of the given groups on every family camera, without presetting any
// register, on all four sensors of a multi-sensor camera. Each read must raise no exception and
// return a value that valid accepts; refuses can exclude parameters per record.
void FamilyCasesTest::checkPowerOn(const Groups& groups, const Valid& valid, const Refuses& refuses)
{
    const auto& available = KestroClientInherit1::AvailableTable();
    for (auto& client : clients) {
        const auto record = client->GetCamera();
        const int sensors = record.multiSensor ? 4 : 1;
        for (const CameraParameterLine& line : kCameraParameters) {
            const CAMERA_PARAMETER p = line.parameter;
            const bool mini = p >= cpSC_ENABLED && p <= cpSC_OPTO_INPUT;
            if (std::find(groups.begin(), groups.end(), line.group) == groups.end() ||
                !available.Is(p, record) || (mini && !record.miniCamera) || (refuses && refuses(p, record)))
                continue;
            const ParameterGetter getter = accessorOf(*client, p).getter;
            ASSERT_NE(getter, nullptr) << line.name;
            for (int s = 0; s < sensors; ++s) {
                client->sensorIndex = s;
                long value = 0;
                const std::string where =
                    std::string(line.name) + " of model " + std::to_string(record.modelCode) + " firmware " +
                    std::to_string(record.firmwareVersion) + " sensor " + std::to_string(s);
                EXPECT_EQ(raised<EVKException>([&] { value = ((*client).*getter)(); }), kNoException)
                    << where;
                EXPECT_TRUE(valid(p, value)) << where << " reads " << value;
            }
            // Sensor 0 is restored so the next parameter starts from the first sensor.
            client->sensorIndex = 0;
        }
    }
}

// Runs each main case on every family camera it holds on, leaving non-main cases to the scripted
// run.
void FamilyCasesTest::run(const std::vector<ParameterCase>& cases, const Holds& alsoHolds)
{
    const auto& available = KestroClientInherit1::AvailableTable();
    for (const auto& c : cases) {
        if (!c.main)
            continue;
        int ran = 0;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            LinkTestClient& client = *clients[i];
            const auto record = client.GetCamera();
            if (!holdsOn(c, record) || !available.Is(c.parameter, record) ||
                (alsoHolds && !alsoHolds(c, record)))
                continue;
            ++ran;
            SCOPED_TRACE(std::string(c.name) + " on model " + std::to_string(record.modelCode) +
                         (record.miniCamera ? " (mini)" : ""));
            // Registers the case reads but does not preset are set to 0, because the emulator
            // keeps the writes of earlier cases.
            for (const auto& r : registersRead(c))
                emu->setReg(i, r.page, r.reg, r.value);
            // Only the requests made by the case's call remain for requestLog.
            emu->clearRequests();
            // the client state of the case, as the scripted run starts from it; the record
            // stays identification's
            client.sensorIndex = c.camera.sensor;
            client.msResolution = c.camera.msResolution;
            applyCaches(client, c.camera);
            constexpr int kNoPage = 99;
            // pageLeft returns 99 when the case log selects no page, so any selection the case
            // does not expect fails the page check.
            client.page = kNoPage;
            checkCall(client, c);
            EXPECT_EQ(requestLog(*emu, i), withoutPageSelections(c.log));
            EXPECT_EQ(client.page, pageLeft(c.log, kNoPage)) << "page left selected";
            // Each register the case writes must hold its last written value, e.g. 3.109=2305 and
            // 3.110=41744 for ZoneSizeBelowTheDetailLowersTheDetailFirst.
            for (const auto& r : registersWritten(c.log))
                EXPECT_EQ(emu->reg(i, r.page, r.reg), r.value) << "page " << r.page << " register " << r.reg;
        }
        // Without this check, a main case that matches no family camera would pass silently.
        EXPECT_GT(ran, 0) << c.name << ": a main case that no family camera runs";
    }
}

} // namespace tamvik::test
