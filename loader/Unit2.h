// The warning window: one bold magenta line of warning text, shown beside the main window.
#pragma once

#include "controls/Control.h"

class TTntForm2 : public controls::Form {
public:
    TTntForm2();

    controls::Panel TntPanel1;
};
