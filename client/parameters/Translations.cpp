// The name of every camera parameter, as the library reports it in messages.
#include "Translations.h"

Translations::Translations()
{
    for (const CameraParameterLine& line : kCameraParameters)
        names.emplace(line.parameter, line.name);
}

Translations::~Translations() = default;

const std::string& Translations::Text(CAMERA_PARAMETER p) const
{
    static const std::string none;
    const auto found = names.find(p);
    return found == names.end() ? none : found->second;
}
