// The version window: the program's version, shown modally from Help, About.
#pragma once

#include "controls/Control.h"

#include <cstdint>
#include <vector>

class TFormVersion : public controls::Form {
public:
    TFormVersion();

    // Run once when the window is created at program start, with the program's version bytes (empty
    // when they could not be read).
    void FormCreate(const std::vector<std::uint8_t>& version);

    controls::Label TntLabel1;
    controls::Label Label1;
};
