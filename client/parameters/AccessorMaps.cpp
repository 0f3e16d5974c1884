// The two accessor maps of the camera client, made from the parameter list, and the parameter access
// by number through them.
#include "EVKException.h"
#include "GUtil.h"
#include "KestroClient.h"
#include "Translations.h"

namespace {

// Every parameter's accessors, one entry a line of the parameter list, in the order of the numbers:
// the getter that bears the parameter's name, and the setter of that name unless the parameter is
// read-only. The member types select the setter or the getter of each overloaded name.
#define TAMVIK_SETTER_ReadWrite(accessor) &KestroClient::accessor
#define TAMVIK_SETTER_ReadOnly(accessor) nullptr
#define TAMVIK_ACCESSOR(number, enumerator, accessor, access, group)                                         \
    ParameterAccessor{enumerator, TAMVIK_SETTER_##access(accessor), &KestroClient::accessor},
constexpr ParameterAccessor kAccessors[] = {TAMVIK_CAMERA_PARAMETERS(TAMVIK_ACCESSOR)};
#undef TAMVIK_ACCESSOR
#undef TAMVIK_SETTER_ReadOnly
#undef TAMVIK_SETTER_ReadWrite

} // namespace

void KestroClient::FillAccessorMaps()
{
    for (const ParameterAccessor& a : kAccessors) {
        getters[a.parameter] = a.getter;
        if (a.setter)
            setters[a.parameter] = a.setter;
    }
}

void KestroClient::Parameter(CAMERA_PARAMETER p, long value)
{
    if (!getters.contains(p))
        throw EVKParameterUnknown(
            formatText("[SDK] Parameter() property %ld is unknown", static_cast<long>(p)));
    if (!AvailableTable().Is(p, camera)) {
        const std::uint32_t reason = AvailableReason;
        throw EVKNotSupported(
            formatText("[SDK] Parameter() camera %ld ver %ld does not support SET property %s value %ld, "
                       "reason(%ld,%ld,0x%lX)",
                       static_cast<long>(camera.modelCode), static_cast<long>(camera.firmwareVersion),
                       Translations::Table().Text(p).c_str(), value, static_cast<long>(reason & 1),
                       static_cast<long>(reason & 2), static_cast<unsigned long>(reason & 4)));
    }
    const auto setter = setters.find(p);
    if (setter == setters.end())
        throw EVKNotSupported(
            formatText("[SDK] Parameter() property %s is read-only", Translations::Table().Text(p).c_str()));
    (this->*setter->second)(value);
}

long KestroClient::Parameter(CAMERA_PARAMETER p)
{
    const auto getter = getters.find(p);
    if (getter == getters.end())
        throw EVKParameterUnknown(
            formatText("[SDK] Parameter() property %ld is unknown", static_cast<long>(p)));
    if (!AvailableTable().Is(p, camera)) {
        const std::uint32_t reason = AvailableReason;
        throw EVKNotSupported(formatText(
            "[SDK] Parameter() camera %ld ver %ld does not support GET property %s(%ld), "
            "reason(%ld,%ld,0x%lX)",
            static_cast<long>(camera.modelCode), static_cast<long>(camera.firmwareVersion),
            Translations::Table().Text(p).c_str(), static_cast<long>(p), static_cast<long>(reason & 1),
            static_cast<long>(reason & 2), static_cast<unsigned long>(reason & 4)));
    }
    return (this->*getter->second)();
}
