// The register pages of one emulated camera.
#include "RegisterPages.h"

namespace camsim {

std::uint16_t RegisterPages::reg(unsigned page, unsigned reg) const
{
    auto it = pages_.find(page);
    // An unknown page and a register index past the 256-entry array both read 0 instead of
    // indexing out of range.
    if (it == pages_.end() || reg > 255)
        return 0;
    return it->second[reg];
}

void RegisterPages::setReg(unsigned page, unsigned reg, std::uint16_t value)
{
    if (reg > 255)
        return;
    auto [it, inserted] = pages_.try_emplace(page);
    // Only a page this write creates is zeroed, so earlier writes to the same page keep their
    // values.
    if (inserted)
        it->second.fill(0);
    it->second[reg] = value;
}

} // namespace camsim
