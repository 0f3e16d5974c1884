// Failures of the camera client; all carry only a message (code 0, flag 1).
#pragma once

#include <string_view>

#include "GException.h"

// Failure of the camera client.
class EVKException : public GException {
public:
    explicit EVKException(std::string_view text) : GException(0, text, 1) {}
};

// A value outside its accepted range.
class EVKParameterOutOfRange : public EVKException {
public:
    using EVKException::EVKException;
};

// A register value or selector that maps to no known setting.
class EVKParameterUnknown : public EVKException {
public:
    using EVKException::EVKException;
    EVKParameterUnknown() : EVKException("") {}
};

// A camera model, firmware version or image regime that the client cannot handle.
class EVKCameraUnknown : public EVKException {
public:
    using EVKException::EVKException;
};

// A feature that the camera's model or firmware lacks.
class EVKNotSupported : public EVKException {
public:
    using EVKException::EVKException;
};
