// The request names of the register link's newer protocol and of the H.264 reply, as the emulated
// cameras read them from a read request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace camsim {

// A register request name of the newer protocol:
//   "getreg?page=" P ";reg=" R ";"   or   "setreg?page=" P ";reg=" R ";val=" V ";"
// with P, R, V unsigned decimal (P and V at most 65535, R at most 255).
struct RegisterRequest {
    bool write = false;
    unsigned page = 0;
    unsigned reg = 0;
    std::uint16_t value = 0;
};
std::optional<RegisterRequest> parseRegisterRequest(const std::string& name);
bool isNewerRegisterName(const std::string& name);

// "h264?ssn=N;iframe=F;" (parameters in any order, ';' or '&' between them).
struct H264Request {
    unsigned ssn = 0;
    bool iframe = false;
};
std::optional<H264Request> parseH264Request(const std::string& name);

} // namespace camsim
