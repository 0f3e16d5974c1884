// Register reads and writes against the emulator when a request is served twice (as a request the
// network delivered twice): the transfer the client did not settle on sends its reply again, or for
// the first time, while the same pool client waits for the answer to a later request, and must not
// be taken for it. Each row makes that timing certain with the emulator's knobs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Config.h"
#include "Emulator.h"
#include "support/LinkTestClient.h"

namespace {

constexpr std::uint16_t valueOf(unsigned reg)
{
    return static_cast<std::uint16_t>(1000 + reg);
}

} // namespace

TEST(LateTransfers, NeverAnswerALaterRequestOfTheSamePoolClient)
{
    // Registers 1 to 5 in turn: pool clients 1, 2, 3, 0 and 1 again.
    const auto readsOneToFive = [](tamvik::test::LinkTestClient& c, camsim::Emulator&) {
        for (std::uint8_t reg = 1; reg <= 4; ++reg)
            EXPECT_EQ(c.RegisterGet(reg), valueOf(reg));
        return c.RegisterGet(5);
    };
    struct Case {
        const char* what;
        unsigned retransmitMs;
        std::vector<std::string> faults;
        // The accesses; the last one runs on the pool client of the first while its reply is held
        // back, and returns what it read (or, for a write, what the camera then holds).
        std::function<std::uint32_t(tamvik::test::LinkTestClient&, camsim::Emulator&)> steps;
        std::uint32_t expected;
    } cases[] = {
        {"read served twice at once; the twin resends its option acknowledgement every 200 ms",
         200,
         {"match=getreg?page=0;reg=1; count=1 twin_ms=0", "match=getreg?page=0;reg=5; count=1 delay_ms=500"},
         readsOneToFive,
         valueOf(5)},
        {"read served a second time 300 ms later: the twin's first option acknowledgement comes late",
         1000,
         {"match=getreg?page=0;reg=1; count=1 twin_ms=300",
          "match=getreg?page=0;reg=5; count=1 delay_ms=800"},
         readsOneToFive,
         valueOf(5)},
        {"older protocol: the register selection served twice; its twin must not take a later write",
         200,
         {"match=reg_sset count=1 twin_ms=0", "match=reg_set count=2", "match=reg_set count=1 delay_ms=500"},
         [](tamvik::test::LinkTestClient& c, camsim::Emulator& emu) {
             c.oldProtocol = 1;
             EXPECT_EQ(c.RegisterGet(5), valueOf(5)); // pool clients 1 (reg_sset) and 2 (reg_get)
             c.RegisterSet(6, 0x1111);                // 3
             c.RegisterSet(7, 0x2222);                // 0
             c.RegisterSet(8, 0x3333);                // 1 again
             return std::uint32_t{emu.reg(0, 0, 8)};
         },
         0x3333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camsim::Config config;
        config.settings.discoveryBind = std::nullopt;
        config.settings.tftpPort = 0;
        config.settings.retransmitMs = c.retransmitMs;
        camsim::CameraConfig camera;
        camera.ip = 0x7f000001;
        for (const std::string& fault : c.faults)
            camera.faults.push_back(camsim::parseFaultRule(fault));
        config.add(camera);
        camsim::Emulator emu(config);
        emu.start();
        for (unsigned reg = 0; reg < 16; ++reg)
            emu.setReg(0, 0, reg, valueOf(reg));

        tamvik::test::StreamCallbacks callbacks;
        tamvik::test::LinkTestClient client(7);
        client.SetPoolPort(emu.port(0));
        client.oldProtocol = 0;
        EXPECT_EQ(c.steps(client, emu), c.expected);
    }
}
