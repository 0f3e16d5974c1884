// Branding: whose edition this copy is, from the program's own build record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Tells whether this copy carries the camera maker's name or a partner firm's: the company name and
// the four version numbers come from the build record (the build setting TAMVIK_COMPANY_NAME and
// the project version).
class Producer {
public:
    // This build's own record.
    Producer();
    // Another record, as a build with that company name and version would carry it.
    Producer(const std::string& companyName, const std::array<unsigned, 4>& version);

    // "VK" for the maker's own edition, otherwise the company name (which may be empty).
    std::string GetPrefix() const;
    // The company name is the maker's, in any letter case.
    bool IsDefaultProducer() const;
    // The four parts of the version, each cut to its low 8 bits (5.6.5.21 gives 5, 6, 5, 21).
    std::vector<uint8_t> GetVersion() const;
    // The company name with leading and trailing blanks and control characters removed.
    const std::string& CompanyName() const { return companyName; }

private:
    std::string makerName;
    std::vector<uint8_t> versionBytes;
    std::string companyName;
};
