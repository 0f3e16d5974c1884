// Register access that every parameter group shares: the range test of a setter's value, a setter's
// long as the 32-bit value that RegisterSet takes, read-modify-write of a field or a flag, and the
// per-sensor register of a multi-sensor camera.
#include <limits>

#include "EVKException.h"
#include "KestroClient.h"

void KestroClient::CheckRange(long value, long lo, long hi, const char* refusal)
{
    if (value < lo || value > hi)
        throw EVKParameterOutOfRange(refusal);
}

std::int32_t KestroClient::RegisterValue(long value)
{
    CheckRange(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
               "register value must be less then 65536");
    return static_cast<std::int32_t>(value);
}

void KestroClient::WriteField(std::int32_t p, std::uint8_t reg, std::uint32_t mask, std::uint32_t bits)
{
    SetPage(p);
    const std::uint32_t value = RegisterGet(reg);
    RegisterSet(reg, static_cast<std::int32_t>((value & ~mask) | bits));
}

void KestroClient::WriteBits(std::int32_t p, std::uint8_t reg, std::uint32_t mask, long on)
{
    WriteField(p, reg, mask, on != 0 ? mask : 0);
}

std::uint8_t KestroClient::SensorRegister(std::uint8_t single, std::uint8_t base) const
{
    return camera.multiSensor ? static_cast<std::uint8_t>(base + sensorIndex) : single;
}
