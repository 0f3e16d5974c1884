// Branding of the main window: the model display names of the camera list and the upgrade checks.
#include "ModelNames.h"
#include "Unit1.h"

void TTntForm1::FillModelNames()
{
    processModelNames().Fill(producer.GetPrefix());
}

std::string TTntForm1::ModelName(std::uint32_t model, std::uint32_t reg80Bit1, std::uint32_t dayNight,
                                 std::uint32_t subLineA, std::uint32_t subLineB, std::uint32_t subLineC,
                                 std::uint32_t subLineCVariant) const
{
    return processModelNames().Name(model, reg80Bit1, dayNight, subLineA, subLineB, subLineC,
                                    subLineCVariant);
}

std::string TTntForm1::IdentifiedModelName() const
{
    const KestroClientInherit1::Camera info = client.GetCamera();
    return ModelName(info.modelCode, 0, info.dayNight, info.subLineA, info.subLineB, info.subLineC,
                     info.subLineCVariant);
}
