// The camera record layer: construction and the record's getters.
#include "KestroClientInherit1.h"

#include "EVKException.h"

KestroClientInherit1::KestroClientInherit1(std::int32_t id) : KestroClientBase(id, 4)
{
    // Stays 0 until a multi-sensor reply trailer sets it from the low two bits of its sensor byte.
    sensorIndex = 0;
}

KestroClientInherit1::~KestroClientInherit1() = default;

// Runs at the end of every identification; this layer has nothing model-dependent to refresh.
void KestroClientInherit1::UpdateGeometry() {}

std::uint32_t KestroClientInherit1::Version() const
{
    // Stays 0 after identification only when register 123 reads 0 and the model's family has no
    // default firmware.
    if (camera.firmwareVersion == 0)
        throw EVKCameraUnknown("Version of camera is unknown");
    return camera.firmwareVersion;
}
