/*
 * Opens SDL devices, real or virtual, and reports real and virtual ones alike as buttons of 0x80
 * or 0, axes in -1000..1000 and a direction angle. Open prefers SDL's game controller mapping and
 * falls back to the raw joystick. Poll updates SDL, reads the present state, then merges presses
 * that an event watch recorded since the last successful Poll. Watch and Poll share a JoystickTaps
 * guarded by its mutex. Device indices shift as devices come and go, so an open device is known by
 * its instance id.
 */
#include "platform/Joystick.h"
#include "platform/sdl/StickAxis.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
constexpr int kDeadZone = 50;  // of 1000

SDL_Joystick* AsJoystick(void* p) { return static_cast<SDL_Joystick*>(p); }
SDL_GameController* AsController(void* p) { return static_cast<SDL_GameController*>(p); }

// Angles run clockwise from up in hundredths of a degree. Opposite directions cancel first: up,
// left and right together give 0, while up and right give 4500.
uint32_t PovFromDirections(bool up, bool down, bool left, bool right) {
    if (up && down) up = down = false;
    if (left && right) left = right = false;
    if (up) return right ? 4500 : left ? 31500 : 0;
    if (down) return right ? 13500 : left ? 22500 : 18000;
    if (right) return 9000;
    if (left) return 27000;
    return kPovCentred;
}

// Joystick events are only wanted by a program with an event loop; without
// video nobody drains the queue, so keep it from filling.
void DropUnreadJoystickEvents() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
}

// A game controller's buttons in ControllerButtonIndex order.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK};

// The hat bit of a d-pad button, or 0.
Uint8 HatOfDpad(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDL_HAT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDL_HAT_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDL_HAT_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDL_HAT_RIGHT;
    default: return 0;
    }
}

void UpdateDevices() {
    // The update is what queues the events, so the flush must follow it. Event watches run as
    // events are added, so recorded taps survive the flush.
    SDL_JoystickUpdate();
    DropUnreadJoystickEvents();
}

}  // namespace

int32_t ScaleStickAxis(int raw) {
    // Raw 16384 becomes 500, then (500 - 50) * 1000 / 950 = 473. The division truncates, so -32768
    // also gives -1000.
    int32_t v = static_cast<int32_t>(raw) * 1000 / 32767;
    v = std::clamp(v, -1000, 1000);
    const int32_t mag = v < 0 ? -v : v;
    if (mag <= kDeadZone) return 0;
    // Measuring from the edge of the dead zone avoids a jump: 50 gives 0, 51 gives 1 and 1000
    // stays 1000.
    const int32_t scaled = (mag - kDeadZone) * 1000 / (1000 - kDeadZone);
    return v < 0 ? -scaled : scaled;
}

JoystickSystem::JoystickSystem() {
    // Lets devices report even when no window of the program has focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ok_ = SDL_InitSubSystem(kSubsystems) == 0;
}

JoystickSystem::~JoystickSystem() {
    if (ok_) SDL_QuitSubSystem(kSubsystems);
}

int JoystickSystem::Count() const {
    if (!ok_) return 0;
    // Refreshes SDL's device list first, so controllers just plugged in or removed are counted
    // correctly.
    UpdateDevices();
    return std::max(0, SDL_NumJoysticks());
}

// Presses seen between two polls. The device reports every change as an
// event while it updates, so a press released before the next poll is caught
// here although the state read by Poll no longer shows it.
struct JoystickTaps {
    // SDL calls a watch on whichever thread adds the event, which need not be the one polling.
    std::mutex mutex;
    int32_t instanceId = -1;
    // Selects the event family to record. SDL reports a mapped controller's press as a raw
    // joystick event too, and raw button numbers would land in the wrong slots.
    bool controller = false;
    std::array<uint8_t, 128> buttons{};
    Uint8 hat = 0;
};

namespace {

int SDLCALL TakeJoystickEvent(void* userdata, SDL_Event* event) {
    // The watch sees the events of all devices, hence the instance id checks below.
    JoystickTaps& t = *static_cast<JoystickTaps*>(userdata);
    const SDL_Event& e = *event;
    std::lock_guard lock(t.mutex);
    if (t.controller && e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.which == t.instanceId) {
        // The position in the table is the output slot, the same as in Poll: X is third and sets
        // buttons[2].
        const auto* at = std::find(std::begin(kControllerButtons), std::end(kControllerButtons), e.cbutton.button);
        if (at != std::end(kControllerButtons)) t.buttons[at - std::begin(kControllerButtons)] = 0x80;
        t.hat |= HatOfDpad(e.cbutton.button);
    } else if (!t.controller && e.type == SDL_JOYBUTTONDOWN && e.jbutton.which == t.instanceId) {
        if (e.jbutton.button < t.buttons.size()) t.buttons[e.jbutton.button] = 0x80;
    } else if (!t.controller && e.type == SDL_JOYHATMOTION && e.jhat.which == t.instanceId && e.jhat.hat == 0) {
        // Directions add up until the next merge, so up followed by right is remembered as both.
        t.hat |= e.jhat.value;
    }
    return 1;
}

}  // namespace

Joystick::Joystick() : taps_(std::make_unique<JoystickTaps>()) {}

void Joystick::MergeTaps(JoystickState& out) {
    // The lock is taken only after the device update. Holding it during the update would deadlock,
    // as the watch locks the same mutex from within it.
    std::lock_guard lock(taps_->mutex);
    for (size_t i = 0; i < out.buttons.size(); ++i) out.buttons[i] |= taps_->buttons[i];
    const Uint8 hat = taps_->hat;
    // A direction held now wins over a remembered one; the tap shows only when the pad is centred.
    if (out.pov == kPovCentred && hat != 0)
        out.pov = PovFromDirections(hat & SDL_HAT_UP, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT);
    taps_->buttons.fill(0);
    taps_->hat = 0;
}

// The index is a present list position, valid only until devices change. On an early return the
// destructor releases whatever was opened so far.
std::unique_ptr<Joystick> Joystick::Open(int index) {
    std::unique_ptr<Joystick> j(new Joystick());
    if (!j->system_.Ok() || index < 0 || index >= SDL_NumJoysticks()) return nullptr;
    if (SDL_IsGameController(index)) {
        j->controller_ = SDL_GameControllerOpen(index);
        // This handle belongs to the controller, so the destructor closes the controller alone.
        if (j->controller_) j->joystick_ = SDL_GameControllerGetJoystick(AsController(j->controller_));
    }
    if (!j->joystick_) j->joystick_ = SDL_JoystickOpen(index);
    if (!j->joystick_) return nullptr;

    SDL_Joystick* joy = AsJoystick(j->joystick_);
    j->instanceId_ = SDL_JoystickInstanceID(joy);
    const char* name = j->controller_ ? SDL_GameControllerName(AsController(j->controller_)) : nullptr;
    if (!name) name = SDL_JoystickName(joy);
    j->name_ = name ? name : "Joystick";
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joy);
    std::memcpy(j->guid_.data(), guid.data, j->guid_.size());
    // Both fields must be set before the watch is added, as events may reach it at once.
    j->taps_->instanceId = j->instanceId_;
    j->taps_->controller = j->controller_ != nullptr;
    SDL_AddEventWatch(TakeJoystickEvent, j->taps_.get());

    if (!j->controller_ && SDL_JoystickNumAxes(joy) > 2) {
        // A throttle or a trigger rests at one end and would read as a held
        // Z direction; only a centred axis 2 serves as Z.
        Sint16 rest = 0;
        if (!SDL_JoystickGetAxisInitialState(joy, 2, &rest)) rest = SDL_JoystickGetAxis(joy, 2);
        // A trigger resting at -32768 is rejected; a stick resting at 300 is accepted.
        j->zUsable_ = rest > -8000 && rest < 8000;
    }
    return j;
}

Joystick::~Joystick() {
    // The watch must go before taps_ is freed, or SDL would call it with a dangling pointer.
    if (joystick_) SDL_DelEventWatch(TakeJoystickEvent, taps_.get());
    if (controller_) SDL_GameControllerClose(AsController(controller_));
    else if (joystick_) SDL_JoystickClose(AsJoystick(joystick_));
}

bool Joystick::Poll(JoystickState& out) {
    out = JoystickState{};
    if (!joystick_) return false;
    UpdateDevices();
    SDL_Joystick* joy = AsJoystick(joystick_);
    // Checked after the update, which is when SDL notices an unplugged device. On this path out is
    // already reset.
    if (!SDL_JoystickGetAttached(joy)) return false;

    if (controller_) {
        SDL_GameController* gc = AsController(controller_);
        for (size_t i = 0; i < std::size(kControllerButtons); ++i)
            out.buttons[i] = SDL_GameControllerGetButton(gc, kControllerButtons[i]) ? 0x80 : 0;
        out.pov = PovFromDirections(SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_UP),
                                    SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                                    SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                                    SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
        out.x = ScaleStickAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX));
        out.y = ScaleStickAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY));
        // Triggers read 0..32767; left minus right gives the shared Z axis.
        const int lt = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        const int rt = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        // Left fully pressed alone gives 1000, right alone -1000, and both together 0.
        out.z = ScaleStickAxis(std::clamp(lt - rt, -32767, 32767));
        MergeTaps(out);
        return true;
    }

    // Buttons beyond the size of the output array are dropped.
    const int buttons = std::min<int>(SDL_JoystickNumButtons(joy), static_cast<int>(out.buttons.size()));
    for (int i = 0; i < buttons; ++i) out.buttons[i] = SDL_JoystickGetButton(joy, i) ? 0x80 : 0;
    if (SDL_JoystickNumHats(joy) > 0) {
        const Uint8 hat = SDL_JoystickGetHat(joy, 0);
        out.pov = PovFromDirections(hat & SDL_HAT_UP, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT);
    }
    const int axes = SDL_JoystickNumAxes(joy);
    if (axes > 0) out.x = ScaleStickAxis(SDL_JoystickGetAxis(joy, 0));
    if (axes > 1) out.y = ScaleStickAxis(SDL_JoystickGetAxis(joy, 1));
    if (zUsable_) out.z = ScaleStickAxis(SDL_JoystickGetAxis(joy, 2));
    MergeTaps(out);
    return true;
}

VirtualJoystick::VirtualJoystick(Kind kind, int axes, int buttons, int hats, const char* name) {
    // Any failure leaves joystick_ null, and the setters then return false.
    if (!system_.Ok()) return;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = kind == Kind::GameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return;
    joystick_ = SDL_JoystickOpen(index);
    if (!joystick_) {
        SDL_JoystickDetachVirtual(index);
        return;
    }
    instanceId_ = SDL_JoystickInstanceID(AsJoystick(joystick_));
}

VirtualJoystick::~VirtualJoystick() {
    if (!joystick_) return;
    // Detaching needs the present index, which may have moved since the constructor ran.
    const int index = Index();
    SDL_JoystickClose(AsJoystick(joystick_));
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    UpdateDevices();
}

int VirtualJoystick::Index() const {
    if (!joystick_) return -1;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instanceId_) return i;
    return -1;
}

// As with axes and hats, SDL applies the value at its next joystick update.
bool VirtualJoystick::SetButton(int button, bool pressed) {
    return joystick_ && SDL_JoystickSetVirtualButton(AsJoystick(joystick_), button, pressed ? 1 : 0) == 0;
}

bool VirtualJoystick::SetAxis(int axis, int16_t value) {
    return joystick_ && SDL_JoystickSetVirtualAxis(AsJoystick(joystick_), axis, value) == 0;
}

bool VirtualJoystick::SetHat(int hat, uint8_t bits) {
    return joystick_ && SDL_JoystickSetVirtualHat(AsJoystick(joystick_), hat, bits) == 0;
}

// Setting a button, calling Deliver and clearing it again makes a tap that the next Poll reports.
// Without Deliver in between, only the final released value would be seen. Unlike UpdateDevices,
// this leaves the events in the queue.
void VirtualJoystick::Deliver() {
    if (joystick_) SDL_JoystickUpdate();
}

}  // namespace plat
