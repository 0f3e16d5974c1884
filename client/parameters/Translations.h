// The name of every camera parameter, as the library reports it in messages.
#pragma once

#include <map>
#include <string>

#include "CameraParameter.h"

// Each CAMERA_PARAMETER value with its own enumerator name as text ("cpBRIGHTNESS" ...
// "cpMS_EQU_COLOR"), taken from the list of the parameters. One process-wide instance, built at library
// start-up.
class Translations {
public:
    Translations();
    ~Translations();

    // The name of p; an empty text for a value outside the enumeration.
    const std::string& Text(CAMERA_PARAMETER p) const;
    const std::map<CAMERA_PARAMETER, std::string>& Names() const { return names; }

    // The process-wide table (built by KestroclientInitialize, or on first use if it has not run).
    static const Translations& Table();

private:
    std::map<CAMERA_PARAMETER, std::string> names;
};
