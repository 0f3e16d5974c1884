// Corpus files read from the source tree and the random mutations the corpus tests apply to them.
#include "support/corpus.h"

#include <fstream>
#include <iterator>

namespace tamvik::test {

std::vector<CorpusFile> readCorpus(const std::filesystem::path& folder)
{
    std::vector<CorpusFile> result;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TAMVIK_SOURCE_DIR) / folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        result.push_back({entry.path().filename().string(),
                          Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    return result;
}

} // namespace tamvik::test
