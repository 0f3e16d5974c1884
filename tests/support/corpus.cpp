// Corpus files read from the source tree and the random mutations the corpus tests apply to them.
#include "support/corpus.h"

#include "support/Files.h"

namespace tamvik::test {

std::vector<CorpusFile> readCorpus(const std::filesystem::path& folder)
{
    std::vector<CorpusFile> result;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TAMVIK_SOURCE_DIR) / folder)) {
        result.push_back({entry.path().filename().string(), readBytes(entry.path())});
    }
    return result;
}

} // namespace tamvik::test
