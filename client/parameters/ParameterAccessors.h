// The accessors of a camera parameter as the client's two accessor maps hold them.
#pragma once

#include "CameraParameter.h"

class KestroClient;

using ParameterSetter = void (KestroClient::*)(long);
using ParameterGetter = long (KestroClient::*)();

// One parameter's setter (null for a read-only parameter) and getter.
struct ParameterAccessor {
    CAMERA_PARAMETER parameter;
    ParameterSetter setter;
    ParameterGetter getter;
};
