// Image regimes of the camera client: which picture size and quality a JPEG header describes.
#pragma once

#include <cstdint>

// Value 2 is not used.
enum IMAGE_RESOLUTION : std::uint8_t {
    imFULL = 0,    // full resolution
    imHALF = 1,    // width and height divided by 2
    imZOOM = 3,    // zoom window
    imREQUEST = 4, // the default image request: the request window and quality of the camera
};
