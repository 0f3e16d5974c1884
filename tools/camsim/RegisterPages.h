// The register pages of one emulated camera: 256 registers of 16 bits a page, any page number.
#pragma once

#include <array>
#include <cstdint>
#include <map>

namespace camsim {

class RegisterPages {
public:
    // 0 for a register of a page never written, and for a register above 255.
    std::uint16_t reg(unsigned page, unsigned reg) const;
    // A register above 255 is not kept; the first write to a page makes it, its other registers 0.
    void setReg(unsigned page, unsigned reg, std::uint16_t value);
    void clear() { pages_.clear(); }

private:
    std::map<unsigned, std::array<std::uint16_t, 256>> pages_;
};

} // namespace camsim
