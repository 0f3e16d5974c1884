// The windows' skin: the surfaces drawn behind the form's texts and the colours its captions are
// drawn in.
//
// The form's design colours read badly on their own: blue status text on the dark blue window comes to
// 1.2:1, red text and the grey captions to about 2.5:1. The skin keeps the window colour and every text
// colour the commands set (blue for progress, red for errors) and chooses what is drawn behind them,
// so that every text reads at 4.5:1 or better by the contrast of relative luminances that the web
// accessibility guidelines use:
//
//   +-------------------------------------------------------------+
//   | Options  Help                                               |
//   |.............................................................|  header, light: the status line
//   | status line                                                 |  and the row of address,
//   | [IP 192 168 1 10]  timeout (ms)  Progress camera 1 of 2 0 % |  time-out and progress; captions
//   |.............................................................|  in a dark grey
//   |  +-------------------------------------------------------+  |
//   |  | camera list: white; selected rows white on deep blue  |  |  the window's own dark blue
//   |  +-------------------------------------------------------+  |  around the list and buttons
//   |  [Find Cameras]  [Upgrade Firmware] [Upgrade Hardware] [Close]
//   +-------------------------------------------------------------+
//
// A focused button shows where the keyboard is: a dotted frame inside its face, in its caption's
// colour. The style's own focus sign (a tint of the button's dark outline) changes no pixel by 3:1, so
// on the window's dark blue no one saw it.
//
// No light surface lets the pure red of an error read at 4.5:1 (it reaches 4.0:1 on white) and no dark
// one the pure blue, so the status line has a strip that follows its text: none for blue, which reads
// on the header, a near-black one for red. The warning window's bold magenta (3.1:1 at best on a
// light surface) stands on the same near-black.
#pragma once

#include "controls/Control.h"

#include <QColor>

#include <memory>

class QMainWindow;
class QWidget;
class TTntForm1;

namespace tamvik::qt {

class FormBinding;

namespace skin {

// Behind the status line and the row of address, time-out and progress.
inline constexpr controls::Colour kHeader{236, 239, 245};
// Behind a status text that reads better on dark than on the header (the error red), and the warning
// window's surface.
inline constexpr controls::Colour kNight{4, 6, 12};
// The design's captions in the platform's medium grey are drawn in this darker grey on the header.
inline constexpr controls::Colour kCaption{56, 62, 76};
// A disabled button's caption: greyed, as the platform's style greys it, but dark enough to read on the
// button's face at 4.5:1 or better, its thinnest strokes too.
inline constexpr controls::Colour kDisabledCaption{96, 96, 96};
// Selected rows and selected text, behind white.
inline constexpr controls::Colour kSelection{40, 80, 150};
// The focus frame of a button stands this many pixels inside the button's edge.
inline constexpr int kFocusFrameInset = 4;

} // namespace skin

// The colour the skin draws a text of the given design colour in.
QColor drawnTextColour(controls::Colour design);

// Fills the widget's background with the colour.
void fillSurface(QWidget& widget, const QColor& colour);

// The skin of the main window: the header, the status line's strip, the buttons' focus frame, and the
// selection colour of the whole program. Follows the status line's text and colour for as long as it
// lives.
class MainWindowSkin {
public:
    MainWindowSkin(TTntForm1& form, FormBinding& binding);
    ~MainWindowSkin();
    MainWindowSkin(const MainWindowSkin&) = delete;
    MainWindowSkin& operator=(const MainWindowSkin&) = delete;

private:
    struct Strip;
    std::unique_ptr<Strip> strip_;
};

// Gives the window's buttons the skin's focus frame and leaves Alt to the window's MenuKeys. The style
// is a child of the window and lives as long as it does.
void styleMainWindow(QMainWindow& window);

} // namespace tamvik::qt
