// The camera's update registers and the register sequences that the two upgrade commands share.
#include "UpdateRegisters.h"

#include "GException.h"
#include "KestroClientBase.h"

#include <array>

namespace upgrade {

namespace {

// Update registers live on page 3: result 119 with success in bit 0, key 112 taking 123, start
// 126, logic registers 114 and 115, quad mode 97.
constexpr std::int32_t kUpdatePage = 3;
constexpr std::uint8_t kResultRegister = 119;
constexpr std::uint32_t kSuccessBit = 1u;
constexpr std::uint8_t kKeyRegister = 112;
constexpr std::int32_t kUpdateKey = 123;
constexpr std::uint8_t kStartRegister = 126;
constexpr std::array<std::uint8_t, 2> kLogicUpdateRegisters = {114, 115};
constexpr std::uint8_t kQuadModeRegister = 97;

constexpr std::int32_t kScratchPage = 2;
constexpr std::array<std::uint8_t, 3> kScratchRegisters = {26, 27, 28};

constexpr std::int32_t kBoardPage = 7;
constexpr std::uint8_t kBoardRegister = 7;

} // namespace

// clearUpdateResult, updateSucceeded, clearLogicUpdateRegisters and setQuadMode write on the
// current page, so their callers select the page first.
void selectUpdatePage(KestroClientBase& client)
{
    client.SetPage(kUpdatePage);
}

void clearUpdateResult(KestroClientBase& client)
{
    client.RegisterSet(kResultRegister, 0);
}

bool updateSucceeded(KestroClientBase& client)
{
    return (client.RegisterGet(kResultRegister) & kSuccessBit) != 0;
}

void clearUpdateScratch(KestroClientBase& client)
{
    client.SetPage(kScratchPage);
    for (const std::uint8_t reg : kScratchRegisters)
        client.RegisterSet(reg, 0);
}

void clearLogicUpdateRegisters(KestroClientBase& client)
{
    for (const std::uint8_t reg : kLogicUpdateRegisters)
        client.RegisterSet(reg, 0);
}

void setQuadMode(KestroClientBase& client, bool on)
{
    client.RegisterSet(kQuadModeRegister, on ? 1 : 0);
}

// Leaves page 7 selected.
std::uint32_t readBoard(KestroClientBase& client)
{
    client.SetPage(kBoardPage);
    return client.RegisterGet(kBoardRegister);
}

// Selects the update page, writes the key, runs beforeStart, then writes the target to the start
// register. Only a GException from the start write gives false; a failed key write propagates.
bool armUpdate(KestroClientBase& client, UpdateTarget target, const std::function<void()>& beforeStart)
{
    selectUpdatePage(client);
    client.RegisterSet(kKeyRegister, kUpdateKey);
    if (beforeStart)
        beforeStart();
    try {
        client.RegisterSet(kStartRegister, static_cast<std::int32_t>(target));
    } catch (const GException&) {
        return false;
    }
    return true;
}

} // namespace upgrade
