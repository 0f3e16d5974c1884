// The host's IPv4 address-resolution table through the platform's IP helper.
#include "Networkutil.h"

#include <arpa/inet.h>

std::vector<platform::MibIpNetRow> GetArpTable()
{
    return GetArpTable(platform::systemIpHelper());
}

// Whatever a failed read put in the vector is discarded, so callers get the whole table or an
// empty one.
std::vector<platform::MibIpNetRow> GetArpTable(platform::IpHelper& ipHelper)
{
    std::vector<platform::MibIpNetRow> table;
    if (ipHelper.GetIpNetTable(table) != platform::kNoError)
        table.clear();
    return table;
}

int DeleteArpEntries(const std::string& ipText)
{
    return DeleteArpEntries(ipText, platform::systemIpHelper());
}

// The table is read afresh on each call; a failed read deletes nothing and returns 0, and rows are
// matched by their addr field against inet_addr's value of the text.
int DeleteArpEntries(const std::string& ipText, platform::IpHelper& ipHelper)
{
    const uint32_t address = inet_addr(ipText.c_str());
    int deleted = 0;
    for (const platform::MibIpNetRow& row : GetArpTable(ipHelper))
        if (row.addr == address && ipHelper.DeleteIpNetEntry(row) == platform::kNoError)
            ++deleted;
    return deleted;
}
