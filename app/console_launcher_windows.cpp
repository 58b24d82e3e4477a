// fogloom.com: Fogloom for the console. fogloom.exe is a windowed program, which cmd starts and
// leaves at once: its words would come after the next prompt, its status would be lost, and the
// console's Ctrl+C would reach it while another program runs there. cmd looks for fogloom.com
// before fogloom.exe when `fogloom` is typed; this small console program starts fogloom.exe
// beside it with the same arguments and standard handles, waits for it, and ends with its
// status. It tells fogloom.exe that a console waits for it (ConsoleWaitsVariable), so that the
// program keeps that console (its Ctrl+C is then meant for Fogloom) instead of letting it go.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/system/process.h"

namespace {

// Writes UTF-8 `text` to the standard error handle, as it is.
void say(std::string_view text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The system's words for an error, on one line.
std::string reasonOf(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L'.'))
        reason.pop_back();
    return utf8(reason);
}

// This program's own path, however long.
std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The command line after the program's name, as the system gave it: the arguments reach
// fogloom.exe exactly as typed, and its C runtime reads them as this program's would.
std::wstring_view argumentsOf(std::wstring_view line) {
    std::size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        at = line.find(L'"', 1);
        at = at == std::wstring_view::npos ? line.size() : at + 1;
    } else {
        while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
    }
    return line.substr(at);
}

HANDLE child = nullptr;

// The console's events reach fogloom.exe itself, which shares the console: Ctrl+C and
// Ctrl+Break end it as they end a console program, and its status ends this one. Closing the
// console, logging off and shutting down end this program once fogloom.exe has ended.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(child, INFINITE);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main() {
    std::wstring program = ownPath();
    const std::size_t name = program.find_last_of(L"\\/") + 1;
    const std::size_t dot = program.find_last_of(L'.');
    if (program.empty() || dot == std::wstring::npos || dot < name) {
        say("fogloom: cannot find fogloom.exe: this program's own path is unknown\n");
        return 1;
    }
    program.replace(dot, std::wstring::npos, L".exe");
    std::wstring line = L"\"" + program + L"\"";
    line += argumentsOf(GetCommandLineW());

    SetEnvironmentVariableW(fogloom::platform::ConsoleWaitsVariable, L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        say("fogloom: cannot start " + utf8(program) + ": " + reasonOf(GetLastError()) + "\n");
        return 1;
    }
    child = started.hProcess;
    CloseHandle(started.hThread);
    WaitForSingleObject(child, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(child, &status);
    return static_cast<int>(status);
}
