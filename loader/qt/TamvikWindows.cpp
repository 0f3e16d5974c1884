// The program's three windows in Qt, their menu, their colours and their closing.
#include "TamvikWindows.h"

#include "Skin.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cstdint>
#include <cstring>
#include <utility>

namespace tamvik::qt {
namespace {

// The menu items run the commands behind the buttons, or their own handlers where the window has
// them.
template <class Form> void runFirmware(Form& form)
{
    if constexpr (requires { form.Firmware1Click(); })
        form.Firmware1Click();
    else if (form.Button1.onClick)
        form.Button1.onClick();
}

template <class Form> void runHardware(Form& form)
{
    if constexpr (requires { form.Hardware1Click(); })
        form.Hardware1Click();
    else if (form.Button4.onClick)
        form.Button4.onClick();
}

template <class Form> void runSaveState(Form& form)
{
    if constexpr (requires { form.Save1Click(); })
        form.Save1Click();
    else if constexpr (requires { form.SaveState(); })
        form.SaveState();
}

template <class Form> void runLoadState(Form& form)
{
    if constexpr (requires { form.Load1Click(); })
        form.Load1Click();
    else if constexpr (requires { form.LoadState(); })
        form.LoadState();
}

// The X server's events as the xcb platform passes them on, read in the protocol's layout: whether this
// one tells a window of the program that a grab took the pointer or the keyboard from it or gave it
// back. The window manager grabs the pointer for Alt and a click or a drag on a window, and the
// keyboard while it moves one or switches windows; the window then sees its leave and enter, or its
// focus out, with a mode other than "normal". Qt passes the grab's leave and enter of the
// pointer on to no widget, so they are read here.
bool grabSeen(const unsigned char* event)
{
    constexpr unsigned char kEnterNotify = 7, kLeaveNotify = 8, kFocusOut = 10;
    constexpr unsigned char kGenericEvent = 35;
    constexpr std::uint16_t kInputEnter = 7, kInputLeave = 8;
    constexpr unsigned char kNormal = 0;
    switch (event[0]) {
    case kEnterNotify:
    case kLeaveNotify:
        return event[30] != kNormal;
    case kFocusOut:
        return event[8] != kNormal;
    case kGenericEvent: {
        // The pointer's crossings as the input extension reports them (the only generic events the
        // platform asks for): the type after the length, the mode after the device, time and source.
        std::uint16_t type = 0;
        std::memcpy(&type, event + 8, sizeof type);
        return (type == kInputEnter || type == kInputLeave) && event[18] != kNormal;
    }
    default:
        return false;
    }
}

} // namespace

void MainFrameWindow::closeEvent(QCloseEvent* event)
{
    // The window never closes by itself: the close request either ends the process at once or
    // leaves everything as it is.
    event->ignore();
    if (onCloseRequest)
        onCloseRequest();
}

FormDialog::FormDialog(QWidget* parent, Qt::WindowFlags flags, bool operatorMayClose)
    : QDialog(parent, flags), operatorMayClose_(operatorMayClose)
{
}

void FormDialog::reject()
{
    if (operatorMayClose_)
        QDialog::reject();
}

void FormDialog::closeEvent(QCloseEvent* event)
{
    if (operatorMayClose_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

MenuKeys::MenuKeys(QMainWindow& window) : window_(window)
{
    auto* f10 = new QAction(&window);
    f10->setShortcut(QKeySequence(Qt::Key_F10));
    f10->setShortcutContext(Qt::WindowShortcut);
    window.addAction(f10);
    connect(f10, &QAction::triggered, this, [this] { openFirstMenu(); });
    // Alt alone is no shortcut: its press and release, and all that may come between, are watched
    // wherever in the program they go.
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
}

MenuKeys::~MenuKeys()
{
    qApp->removeEventFilter(this);
}

bool MenuKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Each key reaches the window system's window first, which hands it on to a widget.
        const auto* target = qobject_cast<QWidget*>(watched);
        if (!target)
            break;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool inWindow = target->window() == &window_;
        if (key->key() != Qt::Key_Alt) {
            altAlone_ = false;
        } else if (event->type() == QEvent::KeyPress) {
            // A held key may repeat; Alt's repeats leave the mark as it is.
            if (!key->isAutoRepeat())
                altAlone_ = inWindow && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        } else if (std::exchange(altAlone_, false) && inWindow) {
            openFirstMenu();
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        altAlone_ = false;
        break;
    case QEvent::Move:
    case QEvent::WindowDeactivate:
    case QEvent::Enter:
    case QEvent::Leave:
        if (watched == &window_)
            altAlone_ = false;
        break;
    default:
        break;
    }
    return false;
}

bool MenuKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType == QByteArrayView("xcb_generic_event_t") &&
        grabSeen(static_cast<const unsigned char*>(message)))
        altAlone_ = false;
    return false;
}

void MenuKeys::openFirstMenu()
{
    QMenuBar* bar = window_.menuBar();
    bar->setActiveAction(bar->actions().front());
}

TamvikWindows::TamvikWindows(TTntForm1& form, QtDialogs& dialogs)
    : form_(form), dispatch_([&form](const std::function<void()>& handler) { form.HandleEvent(handler); })
{
    controls::setTextMeasurer([](const controls::Font& font, const std::u16string& text) {
        return QFontMetrics(toQFont(font)).horizontalAdvance(QString::fromStdU16String(text));
    });

    // Main window: single border, system menu and minimise box, no maximise box, not resizable.
    main_ = std::make_unique<MainFrameWindow>();
    main_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* client = new QWidget(main_.get());
    client->setFixedSize(form.geometry().width, form.geometry().height);
    fillSurface(*client, toQColor(form.colour()));
    main_->setCentralWidget(client);
    main_->layout()->setSizeConstraint(QLayout::SetFixedSize);
    main_->onCloseRequest = [this] { dispatch_([this] { form_.RequestClose(); }); };
    mainBinding_ = std::make_unique<FormBinding>(form, *main_, *client, dispatch_);
    // Keyboard order: the button panel, the IP group, the time-out field, the camera list, then the
    // controls beyond the visible area.
    mainBinding_->setTabOrder({&form.Button4, &form.TntButton3, &form.Button1, &form.TntButton4, &form.Edit1,
                               &form.Edit2, &form.Edit3, &form.Edit4, &form.EditTimeout, &form.TntListView1,
                               &form.Button5, &form.Memo, &form.TntButton2, &form.Clear});
    skin_ = std::make_unique<MainWindowSkin>(form, *mainBinding_);
    buildMenu();
    menuKeys_ = std::make_unique<MenuKeys>(*main_);

    // Warning window: no system menu and so no close box; bold magenta text, on the skin's dark
    // surface (on the design's window colour it reads at 3.4:1).
    TTntForm2& warning = form.TntForm2;
    warning_ = new FormDialog(main_.get(), Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint, false);
    warning_->setModal(false);
    fillSurface(*warning_, toQColor(skin::kNight));
    warning_->setFixedSize(warning.geometry().width, warning.geometry().height);
    warningBinding_ = std::make_unique<FormBinding>(warning, *warning_, *warning_, dispatch_);
    // The panel fills the window whatever width the text gives it.
    auto* fill = new QVBoxLayout(warning_);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(warningBinding_->widget(warning.TntPanel1));

    // Version window: single border with system menu, button-face colour, centred on the main window.
    TFormVersion& version = form.FormVersion;
    version_ = new FormDialog(main_.get(),
                              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                              true);
    fillSurface(*version_, toQColor(version.colour()));
    version_->setFixedSize(version.geometry().width, version.geometry().height);
    versionBinding_ = std::make_unique<FormBinding>(version, *version_, *version_, dispatch_);
    for (const controls::Label* label : {&version.TntLabel1, &version.Label1})
        if (auto* shown = qobject_cast<QLabel*>(versionBinding_->widget(*label)))
            shown->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

    dialogs.setOwner(main_.get());
    dialogs.registerWindow(version, *version_);
}

TamvikWindows::~TamvikWindows()
{
    menuKeys_.reset();
    skin_.reset();
    versionBinding_.reset();
    warningBinding_.reset();
    mainBinding_.reset();
    main_.reset();
    controls::setTextMeasurer({});
}

void TamvikWindows::show()
{
    main_->show();
    main_->raise();
    main_->activateWindow();
}

void TamvikWindows::buildMenu()
{
    QMenuBar* bar = main_->menuBar();
    QMenu* options = bar->addMenu(QStringLiteral("Options"));
    findCamerasAction = options->addAction(QStringLiteral("Find cameras"));
    QMenu* upgrade = options->addMenu(QStringLiteral("Upgrade"));
    firmwareAction = upgrade->addAction(QStringLiteral("Firmware"));
    hardwareAction = upgrade->addAction(QStringLiteral("Hardware"));
    QMenu* state = options->addMenu(QStringLiteral("State"));
    saveStateAction = state->addAction(QStringLiteral("Save"));
    loadStateAction = state->addAction(QStringLiteral("Load"));
    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    aboutAction = help->addAction(QStringLiteral("About"));

    TTntForm1& form = form_;
    QObject::connect(findCamerasAction, &QAction::triggered, main_.get(),
                     [this, &form] { runCommand([&form] { form.Findcameras1Click(); }); });
    QObject::connect(firmwareAction, &QAction::triggered, main_.get(),
                     [this, &form] { runCommand([&form] { runFirmware(form); }); });
    QObject::connect(hardwareAction, &QAction::triggered, main_.get(),
                     [this, &form] { runCommand([&form] { runHardware(form); }); });
    QObject::connect(saveStateAction, &QAction::triggered, main_.get(),
                     [this, &form] { runCommand([&form] { runSaveState(form); }); });
    QObject::connect(loadStateAction, &QAction::triggered, main_.get(),
                     [this, &form] { runCommand([&form] { runLoadState(form); }); });
    QObject::connect(aboutAction, &QAction::triggered, main_.get(),
                     [this, &form] { dispatch_([&form] { form.About1Click(); }); });
}

void TamvikWindows::runCommand(const std::function<void()>& command)
{
    // One command at a time: the camera client and the camera set serve only one.
    if (form_.Busy())
        return;
    dispatch_(command);
}

} // namespace tamvik::qt
