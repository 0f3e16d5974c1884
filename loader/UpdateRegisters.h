// The camera's update registers and the register sequences that the two upgrade commands share.
#pragma once

#include <cstdint>
#include <functional>

class KestroClientBase;

namespace upgrade {

// What the camera loads from the image it received as "j_set": the start code of the update.
enum class UpdateTarget : std::int32_t { Firmware = 160, Logic = 144 };

// Selects page 3, where the update's controls and its result live.
void selectUpdatePage(KestroClientBase& client);

// Page 3 selected: clears the result register, so that a success bit read later is the new one.
void clearUpdateResult(KestroClientBase& client);

// Page 3 selected: true when the result register's success bit (bit 0) is set.
bool updateSucceeded(KestroClientBase& client);

// Selects page 2 and clears its three update registers (26, 27, 28), in this order.
void clearUpdateScratch(KestroClientBase& client);

// Page 3 selected: clears the two registers of a logic update.
void clearLogicUpdateRegisters(KestroClientBase& client);

// Page 3 selected: switches the quad-sensor mode that a quad logic image is loaded under.
void setQuadMode(KestroClientBase& client, bool on);

// Selects page 7 and reads the board identifier.
std::uint32_t readBoard(KestroClientBase& client);

// Arms the update and starts it: selects page 3, writes the update key, calls beforeStart (when
// given), then writes the target's start code. The camera may drop the link as the update starts,
// so a GException from the start write is swallowed and reported by returning false; every other
// failure passes.
bool armUpdate(KestroClientBase& client, UpdateTarget target, const std::function<void()>& beforeStart = {});

} // namespace upgrade
