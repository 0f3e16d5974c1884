// One request that reached a camera, as the emulator's request log keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Camera.h"

namespace camsim {

// One request that reached a camera, in arrival order.
struct RequestRecord {
    std::size_t camera = 0;
    std::uint16_t opcode = 0; // 1 read (RRQ), 2 write (WRQ)
    std::string fileName;
    std::string mode;
    unsigned blockSize = 0;     // the "blksize" option asked for; 0 when the request had none
    unsigned grantedBlock = 0;  // block size of the transfer (512 without the option); 0 if not served
    int errorCode = -1;         // the ERROR code the request was answered with, -1 for none
    bool ignored = false;       // not answered (silent camera, update, fault rule)
    bool complete = false;      // the transfer ended with its last block acknowledged
    bool abandoned = false;     // the client stopped answering or sent an ERROR
    Bytes data;                 // write: the bytes delivered (all of them once complete)
    std::uint32_t clientIp = 0; // host order
    std::uint16_t clientPort = 0;
    Clock::time_point time{};
};

} // namespace camsim
