// The version window: the program's version, shown modally from Help, About.
#include "FormVersionUnit.h"

// Starts hidden at 276 by 153: the caption label fills the top 57 pixels, the value label the 40
// below.
TFormVersion::TFormVersion()
    : controls::Form("FormVersion"), TntLabel1(this, "TntLabel1"), Label1(this, "Label1")
{
    setText(u"Version");
    setGeometry({0, 0, 276, 153});
    setColour(controls::kButtonFace);
    setVisible(false);
    TntLabel1.setGeometry({0, 0, 276, 57});
    TntLabel1.setText(u"Version");
    Label1.setGeometry({0, 57, 276, 40});
    Label1.setFont({"MS Sans Serif", 16, true});
    Label1.setText(u"Version Value");
}

void TFormVersion::FormCreate(const std::vector<std::uint8_t>& version)
{
    // Any non-empty version bytes show the fixed version text; empty bytes leave the placeholder.
    if (!version.empty())
        Label1.setText(u"5.6.5.21");
}
