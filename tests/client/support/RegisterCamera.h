// A scripted camera for parameter tests: register pages behind both register protocols, and the
// order of every register access that reached it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/LinkTestClient.h"
#include "support/ScriptedTftpPeer.h"

namespace tamvik::test {

// Serves the register names of the newer protocol ("getreg?page=P;reg=R;", "setreg?...;val=V;")
// or, when made for the older one, "reg_set", "reg_sset" and "reg_get" with the page that the last
// write of register 127 selected (the newer names are then refused with an error packet, as such a
// camera answers them). Registers not set read 0.
class RegisterCamera {
public:
    enum class Protocol { newer, older };

    explicit RegisterCamera(Protocol protocol = Protocol::newer);

    std::uint16_t port() const { return peer_.port(); }
    Protocol protocol() const { return protocol_; }

    std::uint16_t reg(int page, int reg);
    void setReg(int page, int reg, std::uint16_t value);

    // Every register access since the last clearLog, in order: "get P.R" and "set P.R=V", P being the
    // page the request named (newer protocol) or the page selected at the time (older protocol),
    // where a write of register 127 is logged as "set 127=V" and selects page V.
    std::vector<std::string> log();
    void clearLog();

    ScriptedTftpPeer& peer() { return peer_; }

private:
    std::vector<std::uint8_t> answer(const PeerRequest& request);
    void takeWrites(); // applies the older protocol's completed writes, in order

    Protocol protocol_;
    ScriptedTftpPeer peer_;
    std::mutex mutex_;
    std::map<std::pair<int, int>, std::uint16_t> regs_;
    std::vector<std::string> log_;
    std::size_t seen_ = 0; // requests of the peer already taken into the registers
    int page_ = 0;         // older protocol: the page register 127 selected
    int selected_ = 0;     // older protocol: the register "reg_sset" named
};

// A test with a client on a RegisterCamera of the newer protocol. The client starts with an empty
// camera record; a test gives it the model it needs with useModel (or identify).
class RegisterCameraTest : public ::testing::Test {
protected:
    RegisterCameraTest() : RegisterCameraTest(RegisterCamera::Protocol::newer) {}
    explicit RegisterCameraTest(RegisterCamera::Protocol protocol);

    // The camera record that identification gives a model code on this firmware: the family flags
    // of the code, the firmware version, the link's protocol. Nothing is sent to the camera.
    void useModel(std::uint32_t model, std::uint32_t firmware);
    // Identifies the scripted camera (its registers 122 and 123 set to model and firmware first),
    // then clears the log.
    void identify(std::uint32_t model, std::uint32_t firmware);

    std::vector<std::string> log() { return camera.log(); }

    StreamCallbacks callbacks;
    RegisterCamera camera;
    LinkTestClient client{1};
};

} // namespace tamvik::test
