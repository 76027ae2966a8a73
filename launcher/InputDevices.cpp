/*
 * Turns raw input into small integer codes, one device at a time. Qt key events enter through an
 * application-wide filter, are translated to scan codes and mark two flag arrays; a poll reads
 * those arrays and then resets the tap marks. Joysticks keep no such history: each poll asks the
 * platform for the current state and reduces it to one code. The manager owns the devices through
 * shared pointers and hands out raw ones, so init() must run first and a repeated init() replaces
 * the joysticks but keeps the keyboard.
 */
#include "launcher/InputDevices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <unordered_map>

#include "platform/KeyCodes.h"
#include "common/PadCodes.h"

namespace {

// Keys whose scan code is the same on every layout, by Qt key. Printable
// keys follow the US positions.
int ScanCodeOfQtKey(int qtKey, bool keypad) {
    using namespace plat::key;
    // With NumLock off the digit keys arrive as navigation keys, so each case pairs both meanings:
    // keypad 7 is Key_7 or Key_Home and gives Numpad7 either way. A key without a case here, such
    // as NumLock, goes on to the general lookups below.
    if (keypad) {
        switch (qtKey) {
        case Qt::Key_0: case Qt::Key_Insert: return Numpad0;
        case Qt::Key_1: case Qt::Key_End: return Numpad1;
        case Qt::Key_2: case Qt::Key_Down: return Numpad2;
        case Qt::Key_3: case Qt::Key_PageDown: return Numpad3;
        case Qt::Key_4: case Qt::Key_Left: return Numpad4;
        case Qt::Key_5: case Qt::Key_Clear: return Numpad5;
        case Qt::Key_6: case Qt::Key_Right: return Numpad6;
        case Qt::Key_7: case Qt::Key_Home: return Numpad7;
        case Qt::Key_8: case Qt::Key_Up: return Numpad8;
        case Qt::Key_9: case Qt::Key_PageUp: return Numpad9;
        case Qt::Key_Period: case Qt::Key_Delete: return Decimal;
        case Qt::Key_Plus: return Add;
        case Qt::Key_Minus: return Subtract;
        case Qt::Key_Asterisk: return Multiply;
        case Qt::Key_Slash: return Divide;
        case Qt::Key_Enter: case Qt::Key_Return: return NumpadEnter;
        case Qt::Key_Equal: return NumpadEquals;
        case Qt::Key_Comma: return NumpadComma;
        default: break;
        }
    }
    // Qt's values for A to Z and 0 to 9 equal the virtual key codes, so they can be passed on
    // unchanged.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<int>(plat::VirtualKeyToScanCode(static_cast<uint32_t>(qtKey)));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<int>(plat::VirtualKeyToScanCode(static_cast<uint32_t>(qtKey)));
    // The function keys are consecutive in both numberings, so the offset from F1 carries over: F5
    // gives 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15)
        return static_cast<int>(plat::VirtualKeyToScanCode(0x70u + static_cast<uint32_t>(qtKey - Qt::Key_F1)));
    // Qt reports the shifted symbol when Shift is held, so both symbols of a US key lead to the
    // same scan code: Key_Exclam and the 1 key both end at Digit1. Left and right modifiers that
    // Qt doesn't tell apart get the left one.
    static const std::unordered_map<int, int> kTable = {
        {Qt::Key_Escape, Escape}, {Qt::Key_Tab, Tab}, {Qt::Key_Backtab, Tab},
        {Qt::Key_Backspace, Back}, {Qt::Key_Return, Return}, {Qt::Key_Enter, NumpadEnter},
        {Qt::Key_Insert, Insert}, {Qt::Key_Delete, Delete}, {Qt::Key_Pause, Pause},
        {Qt::Key_Print, SysRq}, {Qt::Key_SysReq, SysRq}, {Qt::Key_Home, Home}, {Qt::Key_End, End},
        {Qt::Key_Left, Left}, {Qt::Key_Up, Up}, {Qt::Key_Right, Right}, {Qt::Key_Down, Down},
        {Qt::Key_PageUp, Prior}, {Qt::Key_PageDown, Next}, {Qt::Key_Shift, LeftShift},
        {Qt::Key_Control, LeftControl}, {Qt::Key_Meta, LeftWin}, {Qt::Key_Super_L, LeftWin},
        {Qt::Key_Super_R, RightWin}, {Qt::Key_Alt, LeftAlt}, {Qt::Key_AltGr, RightAlt},
        {Qt::Key_CapsLock, CapsLock}, {Qt::Key_NumLock, NumLock}, {Qt::Key_ScrollLock, ScrollLock},
        {Qt::Key_Menu, Apps}, {Qt::Key_Space, Space},
        {Qt::Key_Minus, Minus}, {Qt::Key_Underscore, Minus}, {Qt::Key_Equal, Equals},
        {Qt::Key_Plus, Equals}, {Qt::Key_BracketLeft, LeftBracket}, {Qt::Key_BraceLeft, LeftBracket},
        {Qt::Key_BracketRight, RightBracket}, {Qt::Key_BraceRight, RightBracket},
        {Qt::Key_Semicolon, Semicolon}, {Qt::Key_Colon, Semicolon},
        {Qt::Key_Apostrophe, Apostrophe}, {Qt::Key_QuoteDbl, Apostrophe},
        {Qt::Key_QuoteLeft, Grave}, {Qt::Key_AsciiTilde, Grave}, {Qt::Key_Backslash, Backslash},
        {Qt::Key_Bar, Backslash}, {Qt::Key_Comma, Comma}, {Qt::Key_Less, Comma},
        {Qt::Key_Period, Period}, {Qt::Key_Greater, Period}, {Qt::Key_Slash, Slash},
        {Qt::Key_Question, Slash}, {Qt::Key_Exclam, Digit1}, {Qt::Key_At, Digit2},
        {Qt::Key_NumberSign, Digit3}, {Qt::Key_Dollar, Digit4}, {Qt::Key_Percent, Digit5},
        {Qt::Key_AsciiCircum, Digit6}, {Qt::Key_Ampersand, Digit7}, {Qt::Key_Asterisk, Digit8},
        {Qt::Key_ParenLeft, Digit9}, {Qt::Key_ParenRight, Digit0},
        {Qt::Key_VolumeDown, VolumeDown}, {Qt::Key_VolumeUp, VolumeUp}, {Qt::Key_VolumeMute, Mute},
        {Qt::Key_MediaPlay, PlayPause}, {Qt::Key_MediaStop, MediaStop},
        {Qt::Key_MediaPrevious, PrevTrack}, {Qt::Key_MediaNext, NextTrack},
    };
    const auto it = kTable.find(qtKey);
    return it == kTable.end() ? 0 : it->second;
}

// Window systems whose native key codes are evdev codes + 8.
bool NativeCodesAreEvdev() {
    // Needs a running QGuiApplication, as the platform name comes from its plugin.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

QString InputDeviceEvent::codeName() const {
    return device ? device->codeName(code) : QString();
}

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------

KeyboardDevice::KeyboardDevice()
    : DeviceHandle(QStringLiteral("Keyboard"), {}, 0, this) {}

KeyboardDevice::~KeyboardDevice() {
    // The application object may already be gone when the keyboard is destroyed, and then there is
    // no filter left to remove.
    if (filtering_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool KeyboardDevice::setUp() {
    // Repeated calls install the filter once. Without an application object nothing is installed
    // and filtering_ stays false, so a later call can still do it.
    if (!filtering_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        filtering_ = true;
    }
    return true;
}

int KeyboardDevice::scanCodeOf(const QKeyEvent& event) {
    const quint32 native = event.nativeScanCode();
    // Native code 38 becomes evdev code 30, the A key. Codes up to 8 would leave zero or wrap
    // around in the unsigned subtraction, so they take the Qt key path, as does a code that
    // translates to 0.
    if (native > 8 && NativeCodesAreEvdev()) {
        const int code = static_cast<int>(plat::EvdevToScanCode(native - 8));
        if (code != 0) return code;
    }
    return ScanCodeOfQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

void KeyboardDevice::keyChanged(int scanCode, bool down) {
    // Code 0 means a key without a scan code and is dropped here, which leaves 0 free as the
    // "nothing found" value in poll(). The upper bound keeps the index inside the 256-element
    // arrays.
    if (scanCode <= 0 || scanCode > 255) return;
    held_[scanCode] = down;
    // A release clears held_ alone; this mark stays until the next poll or clearPending(), which
    // is how a short tap survives.
    if (down) pressedSincePoll_[scanCode] = true;
}

bool KeyboardDevice::eventFilter(QObject* watched, QEvent* event) {
    // A key event is seen again at each step up the widget tree; recording
    // it is idempotent, and the event is never eaten.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat can deliver releases while the key is still down; taking them would make
        // held_ flicker.
        if (!key->isAutoRepeat()) keyChanged(scanCodeOf(*key), event->type() == QEvent::KeyPress);
    } else if (event->type() == QEvent::ApplicationDeactivate) {
        // Releases that happen while another application has the focus don't arrive here, so a key
        // held during the switch would otherwise stay down.
        held_.fill(false);
    }
    return false;
}

bool KeyboardDevice::poll(InputDeviceEvent& out) {
    out = {this, 0};
    int found = 0;
    for (int code = 0; code < 255; ++code) {
        // Return opens the key grabber from the settings table and is usually still down at the
        // first poll, so it would be assigned at once. These three keys can't be reported by a
        // poll.
        if (code == plat::key::Return || code == plat::key::LeftWin || code == plat::key::RightWin)
            continue;
        if (held_[code] || pressedSincePoll_[code]) {
            found = code;
            break;
        }
    }
    // The marks of all keys go, not just the one found. With code 31 held and code 30 tapped, this
    // poll yields 30 and the next one 31; had both been tapped, 31 would be dropped.
    pressedSincePoll_.fill(false);
    if (found == 0) return false;
    out.code = found;
    return true;
}

QString KeyboardDevice::codeName(int code) const {
    // A negative code, as in an empty event, would turn into a huge number in the unsigned cast.
    if (code < 0) return QString();
    const std::string_view name = plat::KeyName(static_cast<uint32_t>(code));
    return QString::fromLatin1(name.data(), static_cast<int>(name.size()));
}

// ---------------------------------------------------------------------------
// Joystick
// ---------------------------------------------------------------------------

JoystickDevice::JoystickDevice(std::unique_ptr<plat::Joystick> joystick, int index)
    : DeviceHandle(QString::fromStdString(joystick->Name()), joystick->Guid(), index, joystick.get()),
      joystick_(std::move(joystick)) {}

int JoystickDevice::codeOf(const plat::JoystickState& state) {
    int code = common::kPadCodeNone;
    // Values from -kZThreshold to +kZThreshold, both included, count as rest.
    if (state.z < -common::kZThreshold) code = common::kPadCodeZNegative;
    else if (state.z > common::kZThreshold) code = common::kPadCodeZPositive;
    // A cardinal direction overwrites a Z code found above. Diagonals and a centred hat match no
    // case and leave it in place.
    switch (state.pov) {
    case common::kPovUp: code = common::kPadCodeHatUp; break;
    case common::kPovRight: code = common::kPadCodeHatRight; break;
    case common::kPovDown: code = common::kPadCodeHatDown; break;
    case common::kPovLeft: code = common::kPadCodeHatLeft; break;
    default: break;
    }
    if (code == common::kPadCodeNone) {
        for (int i = 0; i < common::kPadButtonCount; ++i) {
            // Bit 0x80 marks a pressed button; the scan stops at the lowest one.
            if (state.buttons[i] & 0x80) {
                code = common::PadCodeOfButton(i);
                break;
            }
        }
    }
    return code;
}

bool JoystickDevice::poll(InputDeviceEvent& out) {
    out = {this, 0};
    plat::JoystickState state;
    // On failure out keeps this device with code 0, so the caller gets a defined value.
    if (!joystick_ || !joystick_->Poll(state)) return false;
    out.code = codeOf(state);
    return out.code != 0;
}

QString JoystickDevice::nameOfCode(int code) {
    switch (code) {
    case common::kPadCodeHatUp: return QStringLiteral("D-Pad Up");
    case common::kPadCodeHatDown: return QStringLiteral("D-Pad Down");
    case common::kPadCodeHatLeft: return QStringLiteral("D-Pad Left");
    case common::kPadCodeHatRight: return QStringLiteral("D-Pad Right");
    default: break;
    }
    // Code 5 reads "Button 01" and code 14 "Button 10"; the number is padded to two digits with
    // zeros.
    if (code >= 5 && code <= 14) return QStringLiteral("Button %1").arg(code - 4, 2, 10, QLatin1Char('0'));
    return QStringLiteral("Undefined");
}

QString JoystickDevice::codeName(int code) const { return nameOfCode(code); }

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

InputDeviceManager::~InputDeviceManager() {
    // Members are destroyed in reverse order of declaration, which would take system_ before
    // joysticks_. Clearing here lets the joysticks go while the subsystem still exists.
    joysticks_.clear();
    keyboard_.reset();
}

void InputDeviceManager::createKeyboard() {
    if (keyboard_) return;  // action maps keep pointers to it across re-inits
    keyboard_ = std::make_shared<KeyboardDevice>();
    keyboard_->setUp();
}

int InputDeviceManager::init() {
    // Raw joystick pointers taken earlier, such as those in the action maps, can dangle after
    // this. It comes before the subsystem check, so a failed subsystem leaves an empty list.
    joysticks_.clear();
    createKeyboard();
    if (!system_) system_ = std::make_unique<plat::JoystickSystem>();
    if (!system_->Ok()) return 0;
    const int count = system_->Count();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<plat::Joystick> joystick = plat::Joystick::Open(i);
        if (!joystick) continue;  // left out; later ones move up
        // The index is the position among the opened joysticks: if 0 and 2 open and 1 fails, they
        // become 0 and 1. So index() matches the position in joysticks_.
        auto device = std::make_shared<JoystickDevice>(std::move(joystick), static_cast<int>(joysticks_.size()));
        device->setUp();
        joysticks_.push_back(std::move(device));
    }
    return static_cast<int>(joysticks_.size());
}

JoystickDevice* InputDeviceManager::joystick(int index) const {
    // Out-of-range indexes give null; the manager keeps ownership of what it returns.
    if (index < 0 || index >= static_cast<int>(joysticks_.size())) return nullptr;
    return joysticks_[index].get();
}
