// A main window without a window, for tests.
#include "support/HeadlessForm.h"

#include "KestroclientInit.h"
#include "controls/Text.h"

namespace tamvik::test {

// Reports success with an empty list, so code that walks the adapters finds nothing to change.
uint32_t EmptyIpHelper::GetAdaptersInfo(std::vector<platform::IpAdapterInfo>& adapters)
{
    adapters.clear();
    return 0;
}

uint32_t EmptyIpHelper::GetIpNetTable(std::vector<platform::MibIpNetRow>& table)
{
    table.clear();
    return 0;
}

HeadlessForm::HeadlessForm(Network network)
{
    // Initialization comes first, and the destructor calls KestroclientFinalize last, so both the
    // substitute helper and the form live between the two.
    KestroclientInitialize();
    if (network == Network::Substitute) {
        // The previous helper is kept so the destructor can reinstall it. With Network::Host
        // nothing is swapped and installed_ stays false.
        previousHelper_ = platform::installIpHelper(&emptyHelper_);
        installed_ = true;
    }
    TTntForm1::Services services;
    services.dialogs = &dialogs;
    services.pump = &pump;
    // The form's quit and exit requests only increment counters that the test reads.
    services.quit = [this] { ++quits; };
    services.exitNow = [this] { ++exits; };
    form = std::make_unique<TTntForm1>(services);
}

HeadlessForm::~HeadlessForm()
{
    // The form is destroyed first, so it is gone before the helper it was built with is swapped
    // back and before finalization.
    form.reset();
    if (installed_)
        platform::installIpHelper(previousHelper_);
    KestroclientFinalize();
}

void HeadlessForm::start(unsigned linkTimeoutMs)
{
    form->Start();
    // Zero keeps the client's own time-outs. Any other value sets both the link and the transfer
    // time-out, after Start has run.
    if (linkTimeoutMs != 0) {
        form->client.SetTimeout(linkTimeoutMs);
        form->client.SetTransferTimeout(linkTimeoutMs);
    }
}

std::string HeadlessForm::status() const
{
    return controls::toUtf8(form->StateLabel.text());
}

std::vector<std::string> HeadlessForm::rows() const
{
    std::vector<std::string> out;
    for (const auto& item : form->TntListView1.items()) {
        std::string row = controls::toUtf8(item->caption());
        for (const auto& cell : item->subItems())
            row += " | " + controls::toUtf8(cell);
        out.push_back(row);
    }
    return out;
}

} // namespace tamvik::test
