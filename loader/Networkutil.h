// The host's IPv4 address-resolution table: read it, and forget every entry of one address.
#pragma once

#include "IpHelper.h"

#include <string>
#include <vector>

// Every row of the IPv4 address-resolution table in table order; empty when it cannot be read.
std::vector<platform::MibIpNetRow> GetArpTable();
std::vector<platform::MibIpNetRow> GetArpTable(platform::IpHelper& ipHelper);

// Deletes every row whose address is the dotted text (one per adapter that has one); returns how
// many deletions succeeded. A row that cannot be deleted is passed over silently.
int DeleteArpEntries(const std::string& ipText);
int DeleteArpEntries(const std::string& ipText, platform::IpHelper& ipHelper);
