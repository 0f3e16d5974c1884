// Accessor list of the camera's own time-out and repeat count, which identification also uses.
#include "KestroClient.h"
#include "ParameterGroups.h"

namespace {

constexpr ParameterAccessor kAccessors[] = {
    {cpTIMEOUT_ON_CAMERA, &KestroClient::TimeoutOnCamera, &KestroClient::TimeoutOnCamera},
    {cpREPEAT_FROM_CAMERA, &KestroClient::RepeatFromCamera, &KestroClient::RepeatFromCamera},
};

} // namespace

std::span<const ParameterAccessor> CameraLinkAccessors()
{
    return kAccessors;
}
