// tftpd-hpa, a TFTP server no one here wrote, started by a test as its peer.
#include "support/Tftpd.h"

#include <chrono>

#include "support/Packets.h"
#include "support/UdpPeer.h"

namespace tamvik::test {

namespace {

std::vector<std::string> arguments(std::uint16_t port, const std::vector<std::string>& extra,
                                   const std::filesystem::path& folder)
{
    // The address ":port" names no host, so the server listens on every IPv4 address; the extra
    // arguments come before "-s" and the folder, which stay last.
    std::vector<std::string> args = {"in.tftpd", "-L", "-4", "-a",  ":" + std::to_string(port),
                                     "-c",       "-p", "-u", "root"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("-s");
    args.push_back(folder.string());
    return args;
}

} // namespace

// Members are built in declaration order, and folder_ is declared before server_, so its path
// exists when the arguments are made.
Tftpd::Tftpd(std::uint16_t port, const std::vector<std::string>& extra)
    : port_(port), server_(arguments(port, extra, folder_.path()))
{
    // The probe file gives the probe request in waitUntilServing a file to read.
    writeFile("probe", Bytes{'p'});
    serving_ = waitUntilServing();
}

void Tftpd::writeFile(const std::string& name, const Bytes& bytes) const
{
    folder_.write(name, bytes);
}

Bytes Tftpd::readFile(const std::string& name) const
{
    return readBytes(folder_ / name);
}

bool Tftpd::waitUntilServing()
{
    const Bytes probe = request(1, "probe");
    // At most 100 tries of 50 ms each, about five seconds, ending early when the server did not
    // start or has exited.
    for (int i = 0; i < 100 && server_.started() && !server_.exited(); ++i) {
        // A fresh socket on each try keeps a late answer to an earlier try from being read here.
        UdpPeer client;
        client.sendTo(port_, probe);
        // Any answer counts, DATA or ERROR alike.
        if (client.receive(std::chrono::milliseconds(50)))
            return true;
    }
    return false;
}

} // namespace tamvik::test
