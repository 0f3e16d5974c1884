// An 8 MiB raw firmware upload to an emulated camera through the window's own upload path (the
// per-camera loop over the listed and ticked camera, the upload client it builds for the camera, its
// per-block progress hook, repaint and message pump) beside a bare GIdTFTPClient Put of the same
// bytes, in one run, turns interleaved.
//
// Needs port 69 on 127.0.1.2: run it inside a private network namespace as root (bench/upload.sh).
// Prints the median of each form and their ratio; the window's form should stay within 1.1 times
// the bare Put.
#include <cstdio>
#include <cstdlib>

#include "GIdTFTPClientUse.h"
#include "GMemoryStream.h"
#include "upload_rig.h"

namespace {

constexpr std::uint32_t kCameraIp = 0x7f000102; // 127.0.1.2
constexpr std::uint32_t kImageBytes = 8u << 20;

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    bench_rig::Rig rig(kCameraIp);
    TTntForm1& form = *rig.form;

    GMemoryStream image;
    image.Resize(kImageBytes);
    for (std::uint32_t i = 0; i < kImageBytes; ++i)
        image.GetMemory()[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);

    // The upgrade command's upload step, in its turn over the ticked camera.
    const auto command = [&] {
        form.ForEachTickedCamera([&](const TTntForm1::Camera&) {
            const auto upload = form.MakeUploadClient();
            upload->SetTimeout(form.ReadTimeoutField(500));
            form.uploadSize = image.GetSize();
            image.SetPosition(0);
            form.transferActive = 1;
            form.uploadSent = 0;
            upload->Put(image, "j_set");
            form.transferActive = 0;
        });
    };
    const auto bare = [&] {
        GIdTFTPClient upload;
        upload.SetHost(TTntForm1::IpText(form.GetIpOctets()));
        upload.SetPort(69);
        upload.SetBlockSize(1450);
        upload.SetTimeout(500);
        image.SetPosition(0);
        upload.Put(image, "j_set");
    };

    const int pumpsBefore = rig.pump.pumps();
    const auto [c, b] = bench_rig::interleaved(runs, command, bare);
    const int reports = (rig.pump.pumps() - pumpsBefore) / (runs + 1);

    const camsim::Bytes received = rig.emulator.upload(0);
    const bool same =
        received.size() == kImageBytes && std::equal(received.begin(), received.end(), image.GetMemory());
    // The hook alone, as many times as one upload calls it.
    form.transferActive = 1;
    form.uploadSent = 0;
    const double hookMs = bench_rig::timeMs([&] {
        for (std::uint32_t i = 0; i < kImageBytes / 1450; ++i)
            form.OnTftpWork(1, i, 1450);
    });

    std::printf("8 MiB upload, %d runs each (block size 1450, %u blocks)\n", runs, kImageBytes / 1450 + 1);
    std::printf(
        "  window's upload path   median %8.2f ms  (%d progress reports per upload, resends included)\n", c,
        reports);
    std::printf("  the progress hook alone, once per block: %.2f ms\n", hookMs);
    std::printf("  bare GIdTFTPClient Put median %8.2f ms\n", b);
    std::printf("  ratio %.3f (target at most 1.1); camera received the image byte for byte: %s\n", c / b,
                same ? "yes" : "NO");
    return same ? 0 : 1;
}
