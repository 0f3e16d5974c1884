// The accessors of each group of camera parameters, as the client's two accessor maps take them.
#pragma once

#include <span>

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

// Each group lists its own parameters beside their accessors; together they cover all 83.
std::span<const ParameterAccessor> CameraLinkAccessors();      // time-out and repeat on the camera
std::span<const ParameterAccessor> GeometryAccessors();        // windows, image size, quality
std::span<const ParameterAccessor> ImageControlAccessors();    // brightness, colour, gamma, roll ...
std::span<const ParameterAccessor> ExposureAccessors();        // exposure, lighting and flicker
std::span<const ParameterAccessor> MotionDetectionAccessors(); // motion detection
std::span<const ParameterAccessor> IrisAccessors();            // iris and day/night
std::span<const ParameterAccessor> MultiSensorAccessors();     // multi-sensor cameras, H.264 flag
std::span<const ParameterAccessor> SmallCameraAccessors();     // the mini camera's inputs and outputs
