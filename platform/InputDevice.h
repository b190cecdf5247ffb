// Keyboard and mouse devices in the DirectInput 8 shape the engine's input is written against: the input
// service, its devices, their result codes, scan codes (DIK) and the standard keyboard and mouse states.
#pragma once

#include <cstdint>

// Result of every device operation: 0 and small positive values succeed, negative values are failures.
using InputResult = std::int32_t;

inline bool InputSucceeded(InputResult result) { return result >= 0; }
inline bool InputFailed(InputResult result) { return result < 0; }

// Failure codes are 32-bit words with the top bit set; they are kept as the signed result.
constexpr InputResult InputError(std::uint32_t code) { return static_cast<InputResult>(code); }

// Success codes.
constexpr InputResult DI_OK = 0;
constexpr InputResult DI_NOTATTACHED = 1;
constexpr InputResult DI_BUFFEROVERFLOW = 1;
constexpr InputResult DI_PROPNOEFFECT = 1;
constexpr InputResult DI_NOEFFECT = 1;
constexpr InputResult DI_POLLEDDEVICE = 2;
constexpr InputResult DI_DOWNLOADSKIPPED = 3;
constexpr InputResult DI_EFFECTRESTARTED = 4;
constexpr InputResult DI_TRUNCATED = 8;
constexpr InputResult DI_SETTINGSNOTSAVED = 0x0B;
constexpr InputResult DI_TRUNCATEDANDRESTARTED = 0x0C;
constexpr InputResult DI_WRITEPROTECT = 0x13;

// Failure codes.
constexpr InputResult DIERR_OLDDIRECTINPUTVERSION = InputError(0x8007047Eu);
constexpr InputResult DIERR_BETADIRECTINPUTVERSION = InputError(0x80070481u);
constexpr InputResult DIERR_BADDRIVERVER = InputError(0x80070077u);
constexpr InputResult DIERR_DEVICENOTREG = InputError(0x80040154u);
constexpr InputResult DIERR_NOTFOUND = InputError(0x80070002u);
constexpr InputResult DIERR_OBJECTNOTFOUND = InputError(0x80070002u);
constexpr InputResult DIERR_INVALIDPARAM = InputError(0x80070057u);
constexpr InputResult DIERR_NOINTERFACE = InputError(0x80004002u);
constexpr InputResult DIERR_GENERIC = InputError(0x80004005u);
constexpr InputResult DIERR_OUTOFMEMORY = InputError(0x8007000Eu);
constexpr InputResult DIERR_UNSUPPORTED = InputError(0x80004001u);
constexpr InputResult DIERR_NOTINITIALIZED = InputError(0x80070015u);
constexpr InputResult DIERR_ALREADYINITIALIZED = InputError(0x800704DFu);
constexpr InputResult DIERR_NOAGGREGATION = InputError(0x80040110u);
constexpr InputResult DIERR_OTHERAPPHASPRIO = InputError(0x80070005u);
constexpr InputResult DIERR_INPUTLOST = InputError(0x8007001Eu);
constexpr InputResult DIERR_ACQUIRED = InputError(0x800700AAu);
constexpr InputResult DIERR_NOTACQUIRED = InputError(0x8007000Cu);
constexpr InputResult DIERR_READONLY = InputError(0x80070005u);
constexpr InputResult DIERR_HANDLEEXISTS = InputError(0x80070005u);
constexpr InputResult DIERR_PENDING = InputError(0x8000000Au);
constexpr InputResult DIERR_INSUFFICIENTPRIVS = InputError(0x80040200u);
constexpr InputResult DIERR_DEVICEFULL = InputError(0x80040201u);
constexpr InputResult DIERR_MOREDATA = InputError(0x80040202u);
constexpr InputResult DIERR_NOTDOWNLOADED = InputError(0x80040203u);
constexpr InputResult DIERR_HASEFFECTS = InputError(0x80040204u);
constexpr InputResult DIERR_NOTEXCLUSIVEACQUIRED = InputError(0x80040205u);
constexpr InputResult DIERR_INCOMPLETEEFFECT = InputError(0x80040206u);
constexpr InputResult DIERR_NOTBUFFERED = InputError(0x80040207u);
constexpr InputResult DIERR_EFFECTPLAYING = InputError(0x80040208u);
constexpr InputResult DIERR_UNPLUGGED = InputError(0x80040209u);
constexpr InputResult DIERR_REPORTFULL = InputError(0x8004020Au);
constexpr InputResult DIERR_MAPFILEFAIL = InputError(0x8004020Bu);

// The version the engine asks for when it opens the input service.
constexpr std::uint32_t DIRECTINPUT_VERSION = 0x0800;

// Cooperative levels.
constexpr std::uint32_t DISCL_EXCLUSIVE = 0x01;
constexpr std::uint32_t DISCL_NONEXCLUSIVE = 0x02;
constexpr std::uint32_t DISCL_FOREGROUND = 0x04;
constexpr std::uint32_t DISCL_BACKGROUND = 0x08;
constexpr std::uint32_t DISCL_NOWINKEY = 0x10;

// Scan codes: the index of a key in the 256-byte keyboard state.
constexpr int DIK_ESCAPE = 0x01;
constexpr int DIK_1 = 0x02;
constexpr int DIK_2 = 0x03;
constexpr int DIK_3 = 0x04;
constexpr int DIK_4 = 0x05;
constexpr int DIK_5 = 0x06;
constexpr int DIK_6 = 0x07;
constexpr int DIK_7 = 0x08;
constexpr int DIK_8 = 0x09;
constexpr int DIK_9 = 0x0A;
constexpr int DIK_0 = 0x0B;
constexpr int DIK_MINUS = 0x0C;
constexpr int DIK_EQUALS = 0x0D;
constexpr int DIK_BACK = 0x0E;
constexpr int DIK_TAB = 0x0F;
constexpr int DIK_Q = 0x10;
constexpr int DIK_W = 0x11;
constexpr int DIK_E = 0x12;
constexpr int DIK_R = 0x13;
constexpr int DIK_T = 0x14;
constexpr int DIK_Y = 0x15;
constexpr int DIK_U = 0x16;
constexpr int DIK_I = 0x17;
constexpr int DIK_O = 0x18;
constexpr int DIK_P = 0x19;
constexpr int DIK_LBRACKET = 0x1A;
constexpr int DIK_RBRACKET = 0x1B;
constexpr int DIK_RETURN = 0x1C;
constexpr int DIK_LCONTROL = 0x1D;
constexpr int DIK_A = 0x1E;
constexpr int DIK_S = 0x1F;
constexpr int DIK_D = 0x20;
constexpr int DIK_F = 0x21;
constexpr int DIK_G = 0x22;
constexpr int DIK_H = 0x23;
constexpr int DIK_J = 0x24;
constexpr int DIK_K = 0x25;
constexpr int DIK_L = 0x26;
constexpr int DIK_SEMICOLON = 0x27;
constexpr int DIK_APOSTROPHE = 0x28;
constexpr int DIK_GRAVE = 0x29;
constexpr int DIK_LSHIFT = 0x2A;
constexpr int DIK_BACKSLASH = 0x2B;
constexpr int DIK_Z = 0x2C;
constexpr int DIK_X = 0x2D;
constexpr int DIK_C = 0x2E;
constexpr int DIK_V = 0x2F;
constexpr int DIK_B = 0x30;
constexpr int DIK_N = 0x31;
constexpr int DIK_M = 0x32;
constexpr int DIK_COMMA = 0x33;
constexpr int DIK_PERIOD = 0x34;
constexpr int DIK_SLASH = 0x35;
constexpr int DIK_RSHIFT = 0x36;
constexpr int DIK_MULTIPLY = 0x37;
constexpr int DIK_LMENU = 0x38;
constexpr int DIK_SPACE = 0x39;
constexpr int DIK_CAPITAL = 0x3A;
constexpr int DIK_F1 = 0x3B;
constexpr int DIK_F2 = 0x3C;
constexpr int DIK_F3 = 0x3D;
constexpr int DIK_F4 = 0x3E;
constexpr int DIK_F5 = 0x3F;
constexpr int DIK_F6 = 0x40;
constexpr int DIK_F7 = 0x41;
constexpr int DIK_F8 = 0x42;
constexpr int DIK_F9 = 0x43;
constexpr int DIK_F10 = 0x44;
constexpr int DIK_NUMLOCK = 0x45;
constexpr int DIK_SCROLL = 0x46;
constexpr int DIK_NUMPAD7 = 0x47;
constexpr int DIK_NUMPAD8 = 0x48;
constexpr int DIK_NUMPAD9 = 0x49;
constexpr int DIK_SUBTRACT = 0x4A;
constexpr int DIK_NUMPAD4 = 0x4B;
constexpr int DIK_NUMPAD5 = 0x4C;
constexpr int DIK_NUMPAD6 = 0x4D;
constexpr int DIK_ADD = 0x4E;
constexpr int DIK_NUMPAD1 = 0x4F;
constexpr int DIK_NUMPAD2 = 0x50;
constexpr int DIK_NUMPAD3 = 0x51;
constexpr int DIK_NUMPAD0 = 0x52;
constexpr int DIK_DECIMAL = 0x53;
constexpr int DIK_OEM_102 = 0x56;
constexpr int DIK_F11 = 0x57;
constexpr int DIK_F12 = 0x58;
constexpr int DIK_F13 = 0x64;
constexpr int DIK_F14 = 0x65;
constexpr int DIK_F15 = 0x66;
constexpr int DIK_KANA = 0x70;
constexpr int DIK_ABNT_C1 = 0x73;
constexpr int DIK_CONVERT = 0x79;
constexpr int DIK_NOCONVERT = 0x7B;
constexpr int DIK_YEN = 0x7D;
constexpr int DIK_ABNT_C2 = 0x7E;
constexpr int DIK_NUMPADEQUALS = 0x8D;
constexpr int DIK_PREVTRACK = 0x90;
constexpr int DIK_AT = 0x91;
constexpr int DIK_COLON = 0x92;
constexpr int DIK_UNDERLINE = 0x93;
constexpr int DIK_KANJI = 0x94;
constexpr int DIK_STOP = 0x95;
constexpr int DIK_AX = 0x96;
constexpr int DIK_UNLABELED = 0x97;
constexpr int DIK_NEXTTRACK = 0x99;
constexpr int DIK_NUMPADENTER = 0x9C;
constexpr int DIK_RCONTROL = 0x9D;
constexpr int DIK_MUTE = 0xA0;
constexpr int DIK_CALCULATOR = 0xA1;
constexpr int DIK_PLAYPAUSE = 0xA2;
constexpr int DIK_MEDIASTOP = 0xA4;
constexpr int DIK_VOLUMEDOWN = 0xAE;
constexpr int DIK_VOLUMEUP = 0xB0;
constexpr int DIK_WEBHOME = 0xB2;
constexpr int DIK_NUMPADCOMMA = 0xB3;
constexpr int DIK_DIVIDE = 0xB5;
constexpr int DIK_SYSRQ = 0xB7;
constexpr int DIK_RMENU = 0xB8;
constexpr int DIK_PAUSE = 0xC5;
constexpr int DIK_HOME = 0xC7;
constexpr int DIK_UP = 0xC8;
constexpr int DIK_PRIOR = 0xC9;
constexpr int DIK_LEFT = 0xCB;
constexpr int DIK_RIGHT = 0xCD;
constexpr int DIK_END = 0xCF;
constexpr int DIK_DOWN = 0xD0;
constexpr int DIK_NEXT = 0xD1;
constexpr int DIK_INSERT = 0xD2;
constexpr int DIK_DELETE = 0xD3;
constexpr int DIK_LWIN = 0xDB;
constexpr int DIK_RWIN = 0xDC;
constexpr int DIK_APPS = 0xDD;
constexpr int DIK_POWER = 0xDE;
constexpr int DIK_SLEEP = 0xDF;
constexpr int DIK_WAKE = 0xE3;
constexpr int DIK_WEBSEARCH = 0xE5;
constexpr int DIK_WEBFAVORITES = 0xE6;
constexpr int DIK_WEBREFRESH = 0xE7;
constexpr int DIK_WEBSTOP = 0xE8;
constexpr int DIK_WEBFORWARD = 0xE9;
constexpr int DIK_WEBBACK = 0xEA;
constexpr int DIK_MYCOMPUTER = 0xEB;
constexpr int DIK_MAIL = 0xEC;
constexpr int DIK_MEDIASELECT = 0xED;

// Other names of the same keys.
constexpr int DIK_BACKSPACE = DIK_BACK;
constexpr int DIK_NUMPADSTAR = DIK_MULTIPLY;
constexpr int DIK_LALT = DIK_LMENU;
constexpr int DIK_CAPSLOCK = DIK_CAPITAL;
constexpr int DIK_NUMPADMINUS = DIK_SUBTRACT;
constexpr int DIK_NUMPADPLUS = DIK_ADD;
constexpr int DIK_NUMPADPERIOD = DIK_DECIMAL;
constexpr int DIK_NUMPADSLASH = DIK_DIVIDE;
constexpr int DIK_RALT = DIK_RMENU;
constexpr int DIK_UPARROW = DIK_UP;
constexpr int DIK_PGUP = DIK_PRIOR;
constexpr int DIK_LEFTARROW = DIK_LEFT;
constexpr int DIK_RIGHTARROW = DIK_RIGHT;
constexpr int DIK_DOWNARROW = DIK_DOWN;
constexpr int DIK_PGDN = DIK_NEXT;

// The keyboard state: one byte per scan code, bit 0x80 set while the key is down.
constexpr std::uint32_t KeyboardStateSize = 256;
constexpr std::uint8_t KeyDownBit = 0x80;

// The standard mouse state: movement since the last read on x, y and the wheel (120 per notch, positive
// when rolled away from the user), and four button bytes (0 left, 1 right, 2 middle, 3 fourth), 0x80 = down.
struct MouseState
{
    std::int32_t lX;
    std::int32_t lY;
    std::int32_t lZ;
    std::uint8_t rgbButtons[4];
};
static_assert(sizeof(MouseState) == 16, "the mouse state is 16 bytes");

// Wheel movement of one notch.
constexpr std::int32_t WheelDelta = 120;

// The two devices the service offers, and the two data formats they read.
enum class InputDeviceKind
{
    SysKeyboard,
    SysMouse,
};

enum class InputDataFormat
{
    Keyboard, // 256 bytes of key state
    Mouse,    // the 16-byte MouseState
};

// A keyboard or mouse read in immediate mode.
class InputDevice
{
public:
    virtual ~InputDevice() = default;

    // Chooses the state this device reads; DIERR_INVALIDPARAM for the other device's format,
    // DIERR_ACQUIRED while acquired.
    virtual InputResult SetDataFormat(InputDataFormat format) = 0;

    // How the device shares with other programs (DISCL_ flags); DIERR_INVALIDPARAM for a contradictory or
    // incomplete set, DIERR_UNSUPPORTED for an exclusive background keyboard.
    virtual InputResult SetCooperativeLevel(void* window, std::uint32_t flags) = 0;

    // The size of the event buffer (kept; the state is always read at once); DIERR_ACQUIRED while acquired.
    virtual InputResult SetBufferSize(std::uint32_t entries) = 0;

    // Starts delivering input; DIERR_OTHERAPPHASPRIO for a foreground device while the window has no focus,
    // DIERR_INVALIDPARAM without a data format, DI_NOEFFECT when already acquired.
    virtual InputResult Acquire() = 0;

    // Stops delivering input; DI_NOEFFECT when not acquired.
    virtual InputResult Unacquire() = 0;

    // Copies the current state (256 key bytes or a MouseState) into data; on failure the data is not
    // touched: DIERR_INPUTLOST once after the window lost the focus (the device is then no longer
    // acquired), DIERR_NOTACQUIRED while not acquired, DIERR_INVALIDPARAM for the wrong size.
    virtual InputResult GetDeviceState(std::uint32_t size, void* data) = 0;

    // Unacquires and frees the device; the pointer is invalid afterwards.
    virtual void Release() = 0;
};

// The input service: opened once, it makes the devices.
class InputSystem
{
public:
    virtual ~InputSystem() = default;

    // Opens the service for the program instance and version; DIERR_ALREADYINITIALIZED when already open,
    // a backend's failure code when its events cannot be had.
    virtual InputResult Open(void* instance, std::uint32_t version) = 0;

    // Makes a device into *device (null on failure); DIERR_NOTINITIALIZED when the service is not open,
    // DIERR_DEVICENOTREG for a kind the backend does not offer, DIERR_INVALIDPARAM for a null out pointer.
    virtual InputResult CreateDevice(InputDeviceKind kind, InputDevice** device) = 0;

    // Closes the service; devices still alive stop delivering input. The object may be opened again.
    virtual void Release() = 0;
};
