/* Starts a program and hands it a console event as Windows does: a thread in the program
   that runs kernelbase's CtrlRoutine with the event, which calls the program's handlers. Wine
   sends no event when its console window closes (it ends the processes at once), so this is
   how the tests make a program live through the closing of its console, a log-off or a
   shutdown.

     console_event.exe PROGRAM [ARGUMENTS...]

   Says "started PID" on its standard output once the program runs, then reads one line from
   its standard input: close, logoff, shutdown, break or c (anything else sends nothing), or
   kill, which ends the program at once as TerminateProcess does (Windows' SIGKILL); or
   console-c, a Ctrl+C typed in the console, which Windows hands to every process attached to
   it: here the program and the programs it started (Wine gives these processes no console to
   share), and console_event says "sent to N" of them. It
   sends that event, waits up to a minute for the program to end, and ends with its status (or
   with 255 when it did not end; the program is ended then). After close, logoff and shutdown
   it does what Windows does and Wine does not: the moment the program's handler returns, the
   program is ended (with STATUS_CONTROL_C_EXIT), wherever it is in its work. */
#include <windows.h>
/* After windows.h, which it needs. */
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* Adds `argument` to `line` quoted as CommandLineToArgvW and the C runtime read it back. */
static void append_quoted(wchar_t* line, const wchar_t* argument) {
    size_t at = wcslen(line);
    if (at > 0) line[at++] = L' ';
    line[at++] = L'"';
    for (const wchar_t* c = argument;; ++c) {
        size_t backslashes = 0;
        while (*c == L'\\') {
            ++backslashes;
            ++c;
        }
        /* Backslashes before a quote, and before the closing quote, are doubled. */
        if (*c == L'\0' || *c == L'"') backslashes *= 2;
        while (backslashes-- > 0) line[at++] = L'\\';
        if (*c == L'\0') break;
        if (*c == L'"') line[at++] = L'\\';
        line[at++] = *c;
    }
    line[at++] = L'"';
    line[at] = L'\0';
}

/* Runs kernelbase's CtrlRoutine with `event` in `process`: the thread, or NULL. */
static HANDLE send_event(HANDLE process, DWORD event) {
    /* kernelbase.dll lies at one address in every process of a session. */
    LPTHREAD_START_ROUTINE routine =
        (LPTHREAD_START_ROUTINE)(void*)GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
    return routine == NULL ? NULL : CreateRemoteThread(process, NULL, 0, routine, (LPVOID)(ULONG_PTR)event, 0, NULL);
}

/* `event` to the process `id` and every process it started, and theirs; how many got it. */
static int send_to_tree(DWORD id, DWORD event) {
    int sent = 0;
    HANDLE process = OpenProcess(
        PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
        FALSE, id);
    if (process != NULL) {
        HANDLE thread = send_event(process, event);
        if (thread != NULL) {
            ++sent;
            CloseHandle(thread);
        }
        CloseHandle(process);
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return sent;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == id && entry.th32ProcessID != id)
            sent += send_to_tree(entry.th32ProcessID, event);
    CloseHandle(snapshot);
    return sent;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fputs("usage: console_event PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    size_t size = 1;
    for (int i = 1; i < argc; ++i) size += 3 + 2 * wcslen(argv[i]) + 2;
    wchar_t* line = calloc(size, sizeof *line);
    for (int i = 1; i < argc; ++i) append_quoted(line, argv[i]);

    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE null =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, NULL);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "console_event: cannot start the program: error %lu\n", GetLastError());
        return 2;
    }
    printf("started %lu\n", process.dwProcessId);
    fflush(stdout);
    ResumeThread(process.hThread);

    char wanted[32] = "";
    if (fgets(wanted, sizeof wanted, stdin) == NULL) wanted[0] = '\0';
    wanted[strcspn(wanted, "\r\n")] = '\0';
    static const struct {
        const char* name;
        DWORD event;
    } events[] = {{"close", CTRL_CLOSE_EVENT},
                  {"logoff", CTRL_LOGOFF_EVENT},
                  {"shutdown", CTRL_SHUTDOWN_EVENT},
                  {"break", CTRL_BREAK_EVENT},
                  {"c", CTRL_C_EVENT}};
    if (strcmp(wanted, "kill") == 0) TerminateProcess(process.hProcess, 1);
    if (strcmp(wanted, "console-c") == 0) {
        printf("sent to %d\n", send_to_tree(process.dwProcessId, CTRL_C_EVENT));
        fflush(stdout);
    }
    HANDLE handler = NULL;
    for (size_t i = 0; i < sizeof events / sizeof events[0]; ++i) {
        if (strcmp(wanted, events[i].name) != 0) continue;
        HANDLE thread = send_event(process.hProcess, events[i].event);
        if (thread == NULL) {
            fprintf(stderr, "console_event: cannot send %s: error %lu\n", wanted, GetLastError());
            TerminateProcess(process.hProcess, 255);
            return 2;
        }
        if (events[i].event == CTRL_CLOSE_EVENT || events[i].event == CTRL_LOGOFF_EVENT ||
            events[i].event == CTRL_SHUTDOWN_EVENT)
            handler = thread;
        else
            CloseHandle(thread);
    }
    BOOL returned = FALSE;
    if (handler != NULL) {
        HANDLE both[2] = {process.hProcess, handler};
        if (WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0 + 1) {
            /* The process's own end ends the handler's thread too, with the process's status, a
               moment before the process counts as ended; a handler that returned ends it with
               CtrlRoutine's value while the process goes on. */
            DWORD handler_status = 0, process_status = STILL_ACTIVE;
            GetExitCodeThread(handler, &handler_status);
            if (WaitForSingleObject(process.hProcess, 2000) == WAIT_OBJECT_0)
                GetExitCodeProcess(process.hProcess, &process_status);
            returned = handler_status != process_status;
        }
        CloseHandle(handler);
    }
    if (returned) {
        /* Windows would have ended the program the moment its handler returned. */
        TerminateProcess(process.hProcess, (UINT)STATUS_CONTROL_C_EXIT);
        return (int)STATUS_CONTROL_C_EXIT;
    }

    DWORD status = 255;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        GetExitCodeProcess(process.hProcess, &status);
    }
    return (int)status;
}
