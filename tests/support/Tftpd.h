// tftpd-hpa, a TFTP server no one here wrote, started by a test as its peer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/ChildProcess.h"
#include "support/Files.h"

namespace tamvik::test {

// The server in the foreground on port of every IPv4 address (the test's namespace may hold only
// loopback, where the server cannot resolve 127.0.0.1 as its listening address), serving and
// accepting new files in a fresh temporary folder, with further arguments (such as "-B", "1024") as
// given. Our client names the mode "netascii", in which the server converts line ends: data without
// the bytes 0x0A and 0x0D pass unchanged. Only for tests in their own namespace.
class Tftpd {
public:
    explicit Tftpd(std::uint16_t port = 69, const std::vector<std::string>& extra = {});

    // Started and answering requests.
    bool running() const { return serving_; }
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

    void writeFile(const std::string& name, const Bytes& bytes) const;
    Bytes readFile(const std::string& name) const;

private:
    // Asks for a probe file until any answer comes.
    bool waitUntilServing();

    std::uint16_t port_;
    TempFolder folder_{"tamvik-tftpd"};
    ChildProcess server_;
    bool serving_ = false;
};

} // namespace tamvik::test
