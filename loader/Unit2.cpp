// The warning window: one bold magenta line of warning text, shown beside the main window.
#include "Unit2.h"

TTntForm2::TTntForm2() : controls::Form("TntForm2"), TntPanel1(this, "TntPanel1")
{
    setText(u"Warning");
    setGeometry({0, 0, 321, 40});
    setColour(controls::kMagenta);
    setFont({"MS Sans Serif", 11, true});
    setVisible(false);
    TntPanel1.setGeometry({0, 0, 321, 40});
    TntPanel1.setColour(controls::kMagenta);
    TntPanel1.setFont({"MS Sans Serif", 11, true});
}
