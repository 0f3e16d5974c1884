// What the benchmarks on one emulated camera share: the test for the private namespace they need,
// the camera on a loopback address, a window without a window that lists it and has it ticked (the
// upload and state-save benchmarks), and medians of interleaved turns.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Emulator.h"
#include "KestroclientInit.h"
#include "Unit1.h"

namespace bench_rig {

// True when the process runs in the private namespace that scripts/netns-run makes.
inline bool inPrivateNamespace()
{
    return std::getenv("TAMVIK_NETNS") != nullptr;
}

// An emulator configuration of count cameras of one kind from ip (host order) on, without the
// discovery socket.
inline camsim::Config cameras(std::uint32_t ip, int count)
{
    camsim::Config c;
    for (int i = 0; i < count; ++i) {
        camsim::CameraConfig camera;
        camera.ip = ip + static_cast<std::uint32_t>(i);
        c.add(camera);
    }
    c.settings.discoveryBind.reset();
    return c;
}

// The camera on ip (host order), count - 1 more of its kind on the addresses after it, and a window
// that has the first listed and ticked, as a command leaves it
// after adding the camera at the typed address: its steps then run inside the per-camera loop
// (TTntForm1::ForEachTickedCamera), which gives them the camera they address. Adding the camera
// forgets the neighbour entries of its address, so the rig runs only in a private network namespace.
class Rig {
public:
    explicit Rig(std::uint32_t ip, int count = 1) : emulator(cameras(ip, count)), pump([] {})
    {
        if (!inPrivateNamespace()) {
            std::fprintf(stderr, "run it in a private network namespace as root (its driver in bench/)\n");
            std::exit(2);
        }
        emulator.start();
        KestroclientInitialize();
        TTntForm1::Services services;
        services.pump = &pump;
        form = std::make_unique<TTntForm1>(services);
        form->WriteIpOctets({static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
                             static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)});
        form->MakeSureTypedCameraListed();
        if (form->CountCheckedCameras() != 1)
            throw std::runtime_error("the camera at the typed address is not the one ticked camera");
    }
    ~Rig()
    {
        form.reset();
        KestroclientFinalize();
        emulator.stop();
    }

    camsim::Emulator emulator;
    controls::HookPump pump;
    std::unique_ptr<TTntForm1> form;
};

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> double timeMs(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs both forms once to warm up, then runs turns of each; turns alternate which form goes first,
// so that neither always follows the other's tail. Returns the medians in milliseconds.
template <class A, class B> std::pair<double, double> interleaved(int runs, A&& a, B&& b)
{
    a();
    b();
    std::vector<double> aMs, bMs;
    for (int i = 0; i < runs; ++i) {
        if (i % 2) {
            aMs.push_back(timeMs(a));
            bMs.push_back(timeMs(b));
        } else {
            bMs.push_back(timeMs(b));
            aMs.push_back(timeMs(a));
        }
    }
    return {median(aMs), median(bMs)};
}

} // namespace bench_rig
