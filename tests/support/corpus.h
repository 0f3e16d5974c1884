// Corpus files read from the source tree and the random mutations the corpus tests apply to them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/Bytes.h"

namespace tamvik::test {

struct CorpusFile {
    std::string name;
    Bytes bytes;
};

// Every file of a corpus folder (relative to the source tree) with its name and its bytes.
std::vector<CorpusFile> readCorpus(const std::filesystem::path& folder);

// One random mutation of a datagram, each kind chosen one time in four: cut short to a random
// length, one byte set to a random value, grow(datagram) or retype(datagram). The two last kinds
// belong to the format under test; they may draw further numbers from the same generator.
template <class Grow, class Retype>
Bytes mutateDatagram(Bytes datagram, std::mt19937& random, Grow grow, Retype retype)
{
    switch (random() % 4) {
    case 0: // cut short
        datagram.resize(datagram.empty() ? 0 : random() % datagram.size());
        break;
    case 1: // one byte changed
        if (!datagram.empty())
            datagram[random() % datagram.size()] = static_cast<std::uint8_t>(random());
        break;
    case 2:
        grow(datagram);
        break;
    default:
        retype(datagram);
        break;
    }
    return datagram;
}

} // namespace tamvik::test
