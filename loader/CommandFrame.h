// The frame of a command started from a button or menu item: controls off, the body under one
// guard that shows what ends it on the error line, controls on again.
#pragma once

#include "controls/Exception.h"

#include <exception>

template <class Form, class Body> void runCommandFrame(Form& form, Body&& body)
{
    form.EnableControls(false);
    try {
        body();
    } catch (const std::exception& e) {
        form.ShowError(e.what());
    } catch (const controls::Exception& e) {
        form.ShowError(e.Message());
    }
    form.EnableControls(true);
}
