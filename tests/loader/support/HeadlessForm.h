// A main window without a window: scripted dialogs, a pump hook, a private settings folder and, unless
// the test runs in a namespace of its own, an empty substitute for the host's adapters.
#pragma once

#include "IpHelper.h"
#include "Unit1.h"
#include "support/Files.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedDialogs.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tamvik::test {

// No adapters and no neighbours: phantom addresses and neighbour clean-up touch nothing.
class EmptyIpHelper : public platform::IpHelper {
public:
    uint32_t GetAdaptersInfo(std::vector<platform::IpAdapterInfo>& adapters) override;
    uint32_t AddIPAddress(uint32_t, uint32_t, uint32_t, uint32_t&, uint32_t&) override { return 1; }
    uint32_t DeleteIPAddress(uint32_t) override { return 1; }
    uint32_t GetIpNetTable(std::vector<platform::MibIpNetRow>& table) override;
    uint32_t DeleteIpNetEntry(const platform::MibIpNetRow&) override { return 1; }
};

class HeadlessForm {
public:
    enum class Network {
        Substitute, // the empty adapter list (any test)
        Host,       // the namespace's own adapters (only inside a private namespace)
    };

    explicit HeadlessForm(Network network = Network::Substitute);
    ~HeadlessForm();
    HeadlessForm(const HeadlessForm&) = delete;
    HeadlessForm& operator=(const HeadlessForm&) = delete;

    TTntForm1& operator*() { return *form; }
    TTntForm1* operator->() { return form.get(); }

    // Program start; a non-zero time-out replaces the client's link time-outs afterwards, so that a
    // camera that never answers costs less time.
    void start(unsigned linkTimeoutMs = 0);

    // The status line as UTF-8.
    std::string status() const;
    // Every cell of every row, caption first, joined by " | ".
    std::vector<std::string> rows() const;
    // The settings file of this form.
    std::filesystem::path settingsFile() const { return dataHome / "Video Application" / "Tamvik.ini"; }

    // Destroys the window as the Close button's end does.
    void destroy() { form.reset(); }

    const TempFolder dataHome{"tamvik-form"}; // the form's XDG_DATA_HOME while it lives
    ScriptedDialogs dialogs;
    controls::HookPump pump;
    int quits = 0;
    int exits = 0;
    std::unique_ptr<TTntForm1> form;

private:
    EmptyIpHelper emptyHelper_;
    platform::IpHelper* previousHelper_ = nullptr;
    bool installed_ = false;
    ScopedEnv dataHomeSetting_{"XDG_DATA_HOME", dataHome.path().c_str()};
};

} // namespace tamvik::test
