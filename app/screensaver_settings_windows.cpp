// fogloom.scr's settings: read from the user's registry hive, and shown for changing in a small
// window of the system's own controls (the Screen Saver settings' "Settings..." button).
#include "app/screensaver_settings_windows.h"

#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>

namespace fogloom {
namespace {

// The one key path under HKEY_CURRENT_USER that both storedNumber and store use, so what the
// window stores is what readScreensaverSettings finds.
constexpr wchar_t Key[] = L"Software\\Fogloom\\Screensaver";
constexpr wchar_t HoldValue[] = L"HoldSeconds";
constexpr wchar_t SoundValue[] = L"Sound";
// The upper bound of the hold, checked both on reading (a larger stored value keeps the default)
// and on typing (typedHold refuses it).
constexpr int MostHold = 60;

constexpr wchar_t ClassName[] = L"FogloomScreensaverSettings";
constexpr wchar_t Title[] = L"Fogloom Screen Saver Settings";
constexpr int HoldField = 100;
constexpr int SoundBox = 101;

// RRF_RT_REG_DWORD accepts only a DWORD value, so a missing key, a missing value or one of another
// type all give nullopt, and the reader keeps its default.
std::optional<DWORD> storedNumber(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, Key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// Creates the key when it is not there yet and opens it only for setting values; because of the
// &&, Sound is not written when HoldSeconds fails, and the key is closed on either outcome.
bool store(const ScreensaverSettings& settings) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // Sound is written as 0 or 1, the only two values readScreensaverSettings accepts back.
    const DWORD hold = static_cast<DWORD>(settings.holdSeconds), sound = settings.sound ? 1 : 0;
    const bool stored = RegSetValueExW(key, HoldValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hold),
                                       sizeof hold) == ERROR_SUCCESS &&
                        RegSetValueExW(key, SoundValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&sound),
                                       sizeof sound) == ERROR_SUCCESS;
    RegCloseKey(key);
    return stored;
}

// The window's state while it is shown.
struct Dialog {
    HWND hold = nullptr;
    HWND sound = nullptr;
    // The exit status of showScreensaverSettings: set to 1 only when storing fails, so Cancel,
    // closing the window and a stored OK all leave 0.
    int status = 0;
};

// The seconds typed, when they are a whole number from 0 to 60.
std::optional<int> typedHold(HWND field) {
    wchar_t text[16] = {};
    const int length = GetWindowTextW(field, text, 16);
    // An empty field or more than two characters is refused before any digit is read; for example
    // "07" gives 7, and "61" passes here but is refused against MostHold.
    if (length < 1 || length > 2) return std::nullopt;
    int seconds = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        seconds = seconds * 10 + (text[i] - L'0');
    }
    if (seconds > MostHold) return std::nullopt;
    return seconds;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    // Null until WM_NCCREATE stores the Dialog's address, so messages that arrive before it find
    // no dialog; WM_COMMAND checks for that.
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCCREATE:
            // lpCreateParams is the &dialog given to CreateWindowExW; the break lets
            // DefWindowProcW handle WM_NCCREATE as well, so that creation goes on.
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(l)->lpCreateParams));
            break;
        case WM_COMMAND:
            if (dialog == nullptr) break;
            // A bad hold keeps the window open with the field focused; a failed store still closes
            // it, with status 1.
            if (LOWORD(w) == IDOK) {
                const std::optional<int> hold = typedHold(dialog->hold);
                if (!hold) {
                    MessageBoxW(window, L"The seconds each picture is held are a whole number from 0 to 60.", Title,
                                MB_OK | MB_ICONWARNING);
                    SetFocus(dialog->hold);
                    return 0;
                }
                const bool sound = SendMessageW(dialog->sound, BM_GETCHECK, 0, 0) == BST_CHECKED;
                if (!store({*hold, sound})) {
                    MessageBoxW(window, L"The settings could not be stored in the registry.", Title,
                                MB_OK | MB_ICONERROR);
                    dialog->status = 1;
                }
                // DestroyWindow leads to WM_DESTROY, whose PostQuitMessage ends the loop in
                // showScreensaverSettings.
                DestroyWindow(window);
                return 0;
            }
            if (LOWORD(w) == IDCANCEL) {
                DestroyWindow(window);
                return 0;
            }
            break;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: break;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

// Each value is checked on its own: a stored HoldSeconds of 90 keeps the default of 5 while a
// valid Sound is still taken, and a Sound of 2 keeps false.
ScreensaverSettings readScreensaverSettings() {
    ScreensaverSettings settings;
    if (const auto hold = storedNumber(HoldValue); hold && *hold <= MostHold)
        settings.holdSeconds = static_cast<int>(*hold);
    if (const auto sound = storedNumber(SoundValue); sound && *sound <= 1) settings.sound = *sound == 1;
    return settings;
}

int showScreensaverSettings(const ScreensaverSettings& settings) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = &procedure;
    kind.hInstance = instance;
    kind.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    kind.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    kind.lpszClassName = ClassName;
    if (RegisterClassExW(&kind) == 0) return 1;

    constexpr DWORD style = WS_CAPTION | WS_SYSMENU;
    // The client area is 320 x 124; AdjustWindowRect grows it to the outer size with the caption,
    // and the window is centred on the primary screen.
    RECT frame{0, 0, 320, 124};
    AdjustWindowRect(&frame, style, FALSE);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Lives on this stack for as long as the window does, since the message loop below runs until
    // the window is destroyed; the procedure reaches it through GWLP_USERDATA.
    Dialog dialog;
    HWND window = CreateWindowExW(
        WS_EX_DLGMODALFRAME, ClassName, Title, style, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
        (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr, instance, &dialog);
    if (window == nullptr) return 1;
    // Each control is given the stock GUI font at creation, because a child control does not take
    // its parent's font on its own.
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    const auto control = [&](const wchar_t* kindName, const wchar_t* text, DWORD more, int x, int y, int w, int h,
                             int id) {
        HWND made = CreateWindowExW(0, kindName, text, WS_CHILD | WS_VISIBLE | more, x, y, w, h, window,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(made, WM_SETFONT, font, FALSE);
        return made;
    };
    // The label gets id -1 since nothing addresses it.
    control(L"STATIC", L"Seconds each picture is held (0 to 60):", 0, 12, 16, 220, 20, -1);
    dialog.hold = control(L"EDIT", std::to_wstring(settings.holdSeconds).c_str(),
                          WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 240, 13, 64, 22, HoldField);
    // Two characters at most, the same length that typedHold accepts.
    SendMessageW(dialog.hold, EM_SETLIMITTEXT, 2, 0);
    dialog.sound =
        control(L"BUTTON", L"A tone after each picture", WS_TABSTOP | BS_AUTOCHECKBOX, 12, 48, 292, 20, SoundBox);
    SendMessageW(dialog.sound, BM_SETCHECK, settings.sound ? BST_CHECKED : BST_UNCHECKED, 0);
    control(L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 136, 86, 80, 26, IDOK);
    control(L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 224, 86, 80, 26, IDCANCEL);

    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    SetFocus(dialog.hold);
    SendMessageW(dialog.hold, EM_SETSEL, 0, -1);
    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and the > 0 test ends the loop on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab between the controls, Enter for OK, Escape for Cancel.
        if (IsWindow(window) && IsDialogMessageW(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return dialog.status;
}

}  // namespace fogloom
