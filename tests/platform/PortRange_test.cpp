// The kernel's texts of its local port range and of its reserved ports, as the socket layer reads them.
#include <gtest/gtest.h>

#include "Sockets.h"
#include "support/Ports.h"

#include <string>
#include <vector>

namespace ps = platform::sock;

TEST(PortRange, EphemeralRangeTexts)
{
    struct Case {
        const char* text;
        ps::PortRange range;
    };
    const ps::PortRange fallback = ps::kDefaultEphemeralPorts;
    const Case cases[] = {
        {"32768\t60999\n", {32768, 60999}}, // as the kernel writes it
        {"1024 65535", {1024, 65535}},
        {"  40000 \t 40000 \n", {40000, 40000}},
        {"", fallback},        // unreadable
        {"40000\n", fallback}, // one port
        {"60999\t32768\n", fallback},
        {"0\t100\n", fallback},
        {"1000\t65536\n", fallback},
        {"1000\t2000\t3000\n", fallback},
        {"1000-2000\n", fallback},
        {"abc\tdef\n", fallback},
        {"+1000\t2000\n", fallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ps::parsePortRange(c.text), c.range) << '"' << c.text << '"';
}

TEST(PortRange, ReservedPortTexts)
{
    using Ranges = std::vector<ps::PortRange>;
    struct Case {
        const char* text;
        Ranges ports;
    };
    const Case cases[] = {
        {"\n", {}}, // none reserved
        {"", {}},   // unreadable
        {"48270-48279\n", {{48270, 48279}}},
        {"8080,48270-48279,50000\n", {{8080, 8080}, {48270, 48279}, {50000, 50000}}},
        {"8080,x,9000\n", {{8080, 8080}}}, // parsing stops at what is no port
        {"9000-8000\n", {}},
        {"8080,\n", {{8080, 8080}}},
        {"70000\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ps::parsePortList(c.text), c.ports) << '"' << c.text << '"';
}
