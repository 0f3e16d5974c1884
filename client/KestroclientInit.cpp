// Start-up and close-down of the camera client library: tables built once, released in reverse order.
#include "KestroclientInit.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "JpegQuality.h"
#include "KestroClientInherit1.h"
#include "Translations.h"
#include "pool.h"

namespace {

int startCount = 0;

std::unique_ptr<Translations> translations;
std::unique_ptr<KestroClientInherit1::LightingCoefs> lightingCoefs;
std::unique_ptr<KestroClientInherit1::LightingConformity> lightingConformity;
std::unique_ptr<KestroClientInherit1::Available> available;
std::unique_ptr<KestroClientInherit1::SensorSizeMax> sensorSizeMax;
std::unique_ptr<KestroJpegQuality::Conformity> conformity;

// One process-wide table with its "built" flag.
struct TableStep {
    bool built;
    void (*build)();
    void (*release)();
};

// Built in this order and released in the reverse one.
TableStep steps[] = {
    {false, [] { translations = std::make_unique<Translations>(); }, [] { translations.reset(); }},
    {false, [] { lightingCoefs = std::make_unique<KestroClientInherit1::LightingCoefs>(); },
     [] { lightingCoefs.reset(); }},
    {false, [] { lightingConformity = std::make_unique<KestroClientInherit1::LightingConformity>(); },
     [] { lightingConformity.reset(); }},
    {false, [] { available = std::make_unique<KestroClientInherit1::Available>(); },
     [] { available.reset(); }},
    {false, [] { sensorSizeMax = std::make_unique<KestroClientInherit1::SensorSizeMax>(); },
     [] { sensorSizeMax.reset(); }},
    {false,
     [] {
         conformity = std::make_unique<KestroJpegQuality::Conformity>(KestroJpegQuality::BuildConformity());
     },
     [] { conformity.reset(); }},
};

// Map of the TFTP clients' per-block arrival counts; making one brings the process-wide pool of its
// tree nodes into being (it then lives to the end of the process, beyond every client).
using BlockCountMap = std::map<std::uint32_t, std::uint8_t, std::less<std::uint32_t>,
                               gallocator_static<std::pair<const std::uint32_t, std::uint8_t>>>;

void createNodePool()
{
    BlockCountMap{};
}

// The library is ready before main and before any client exists; released at exit.
struct Startup {
    Startup() { KestroclientInitialize(); }
    ~Startup() { KestroclientFinalize(); }
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;
} startup;

} // namespace

void KestroclientInitialize()
{
    if (startCount++ != 0)
        return;
    for (auto& step : steps) {
        if (!step.built) {
            step.build();
            step.built = true;
        }
    }
    createNodePool();
}

void KestroclientFinalize()
{
    if (startCount == 0 || --startCount != 0)
        return;
    for (auto it = std::rbegin(steps); it != std::rend(steps); ++it) {
        if (it->built) {
            it->release();
            it->built = false;
        }
    }
}

bool KestroclientInitialized()
{
    return startCount != 0;
}

const Translations& Translations::Table()
{
    if (!translations)
        KestroclientInitialize();
    return *translations;
}

const KestroClientInherit1::Available& KestroClientInherit1::AvailableTable()
{
    if (!available)
        KestroclientInitialize();
    return *available;
}

const KestroJpegQuality::Conformity& KestroJpegQuality::ConformityTable()
{
    if (!conformity)
        KestroclientInitialize();
    return *conformity;
}

const KestroClientInherit1::SensorSizeMax& KestroClientInherit1::SensorSizeMaxTable()
{
    if (!sensorSizeMax)
        KestroclientInitialize();
    return *sensorSizeMax;
}

const KestroClientInherit1::LightingCoefs& KestroClientInherit1::LightingCoefsTable()
{
    if (!lightingCoefs)
        KestroclientInitialize();
    return *lightingCoefs;
}

const KestroClientInherit1::LightingConformity& KestroClientInherit1::LightingConformityTable()
{
    if (!lightingConformity)
        KestroclientInitialize();
    return *lightingConformity;
}
