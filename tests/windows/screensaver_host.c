/* What Windows' Screen Saver settings do around a screensaver, for the tests of fogloom.scr:

     screensaver_host.exe preview WIDTH HEIGHT
       makes a window titled "Fogloom preview host" whose client area is WIDTH x HEIGHT (the
       settings' small preview), says "window HWND" (decimal, as /p takes it) on its standard
       output, and destroys the window when a line "close" (or the end) comes on its standard
       input; ends with status 0 once it is gone. A line "look" says, as the system holds
       them, the windows in it ("child PROGRAM WIDTHxHEIGHT visible|hidden", PROGRAM the name of
       the program that made it) and the visible top-level windows of the programs other than
       itself ("top PROGRAM TITLE"), then "end". A line "size WIDTH HEIGHT" makes the window
       that size, as the settings' dialog would be resized, and says "sized WIDTHxHEIGHT" of
       its client area then.

     screensaver_host.exe settings
       reads the settings window of fogloom.scr /c ("Fogloom Screen Saver Settings") as the
       system holds it: says "hold TEXT sound 0|1" of its seconds field and its sound box, or
       ends with status 1 when there is no such window.

     screensaver_host.exe settings HOLD SOUND
       puts HOLD in the seconds field and ticks the sound box when SOUND is 1, as typing and a
       click would, then says what the window holds. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static HWND preview;

static LRESULT CALLBACK preview_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

/* The file name of the program that made `window`. */
static void program_of(HWND window, wchar_t* name, DWORD size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wcscpy(name, L"?");
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == NULL) return;
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, path, &length)) {
        const wchar_t* base = wcsrchr(path, L'\\');
        wcsncpy(name, base != NULL ? base + 1 : path, size - 1);
        name[size - 1] = L'\0';
    }
    CloseHandle(process);
}

static BOOL CALLBACK say_top(HWND window, LPARAM unused) {
    (void)unused;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    wchar_t program[MAX_PATH], title[256] = L"";
    program_of(window, program, MAX_PATH);
    GetWindowTextW(window, title, 256);
    printf("top %ls %ls\n", program, title);
    return TRUE;
}

static void look(void) {
    for (HWND child = GetWindow(preview, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t program[MAX_PATH];
        program_of(child, program, MAX_PATH);
        RECT rect;
        GetWindowRect(child, &rect);
        printf("child %ls %ldx%ld %s\n", program, rect.right - rect.left, rect.bottom - rect.top,
               IsWindowVisible(child) ? "visible" : "hidden");
    }
    EnumWindows(say_top, 0);
    puts("end");
    fflush(stdout);
}

/* Makes the window `width` x `height` (from this thread, the window's own serves the
   messages it takes) and says the size of its client area. */
static void resize(int width, int height) {
    SetWindowPos(preview, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    GetClientRect(preview, &client);
    printf("sized %ldx%ld\n", client.right, client.bottom);
    fflush(stdout);
}

/* Answers "look" and "size" until "close" or the end of standard input, then has the window
   destroyed. */
static DWORD WINAPI wait_for_close(void* unused) {
    (void)unused;
    char line[64];
    while (fgets(line, sizeof line, stdin) != NULL) {
        int width, height;
        if (strncmp(line, "close", 5) == 0) break;
        if (strncmp(line, "look", 4) == 0) look();
        if (sscanf(line, "size %d %d", &width, &height) == 2) resize(width, height);
    }
    PostMessageW(preview, WM_CLOSE, 0, 0);
    return 0;
}

static int run_preview(int width, int height) {
    WNDCLASSW kind;
    memset(&kind, 0, sizeof kind);
    kind.lpfnWndProc = preview_procedure;
    kind.hInstance = GetModuleHandleW(NULL);
    kind.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH); /* white until drawn over */
    kind.lpszClassName = L"FogloomPreviewHost";
    RegisterClassW(&kind);
    preview = CreateWindowExW(0, kind.lpszClassName, L"Fogloom preview host", WS_POPUP | WS_VISIBLE, 100, 100, width,
                              height, NULL, NULL, kind.hInstance, NULL);
    if (preview == NULL) {
        fprintf(stderr, "screensaver_host: no window (error %lu)\n", GetLastError());
        return 1;
    }
    RECT client;
    GetClientRect(preview, &client);
    printf("window %lu %ldx%ld\n", (unsigned long)(ULONG_PTR)preview, client.right, client.bottom);
    fflush(stdout);
    CreateThread(NULL, 0, wait_for_close, NULL, 0, NULL);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

static int read_settings(const char* hold, const char* sound) {
    HWND window = FindWindowW(NULL, L"Fogloom Screen Saver Settings");
    if (window == NULL) {
        puts("no settings window");
        return 1;
    }
    HWND field = GetDlgItem(window, 100), box = GetDlgItem(window, 101);
    if (field == NULL || box == NULL) {
        puts("the settings window lacks its controls");
        return 1;
    }
    if (hold != NULL) {
        wchar_t text[16];
        swprintf(text, 16, L"%hs", hold);
        SendMessageW(field, WM_SETTEXT, 0, (LPARAM)text);
        SendMessageW(box, BM_SETCHECK, strcmp(sound, "1") == 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    wchar_t text[64] = L"";
    SendMessageW(field, WM_GETTEXT, 64, (LPARAM)text);
    printf("hold %ls sound %d\n", text, SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "preview") == 0) return run_preview(atoi(argv[2]), atoi(argv[3]));
    if (argc == 2 && strcmp(argv[1], "settings") == 0) return read_settings(NULL, NULL);
    if (argc == 4 && strcmp(argv[1], "settings") == 0) return read_settings(argv[2], argv[3]);
    fputs("usage: screensaver_host preview WIDTH HEIGHT | settings [HOLD SOUND]\n", stderr);
    return 2;
}
