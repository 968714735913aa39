/* Starts a command, waits until a file matching PATTERN (e.g.
 * out\.cdrpreview-*) appears, and delivers Ctrl+C to it as the console
 * does: a thread started in the process at kernel32's CtrlRoutine, which
 * calls the handlers the program registered. (GenerateConsoleCtrlEvent
 * would do the same through the console, which wine does not offer to a
 * program whose output goes to files.) Prints whether the file appeared
 * and the command's exit code.
 * Usage: interrupt.exe PATTERN COMMAND-LINE */
#include <windows.h>
#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fwprintf(stderr, L"usage: interrupt.exe PATTERN COMMAND-LINE\n");
        return 2;
    }
    STARTUPINFOW start;
    ZeroMemory(&start, sizeof start);
    start.cb = sizeof start;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, argv[2], NULL, NULL, TRUE, 0, NULL, NULL, &start, &process)) {
        fwprintf(stderr, L"cannot start the command (error %lu)\n", GetLastError());
        return 2;
    }
    int appeared = 0;
    for (int waited = 0; waited < 60000 && !appeared; waited += 5) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(argv[1], &found);
        if (search != INVALID_HANDLE_VALUE) {
            appeared = 1;
            FindClose(search);
        } else if (WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0) {
            break;
        }
    }
    /* kernel32 lies at the same address in every process of one architecture. */
    FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
    HANDLE thread = NULL;
    if (appeared && routine != NULL) {
        thread = CreateRemoteThread(process.hProcess, NULL, 0, (LPTHREAD_START_ROUTINE)(void*)routine,
                                    (void*)(ULONG_PTR)CTRL_C_EVENT, 0, NULL);
    }
    const BOOL sent = thread != NULL;
    if (appeared && !sent) fprintf(stderr, "cannot deliver Ctrl+C (error %lu)\n", GetLastError());
    if (thread != NULL) CloseHandle(thread);
    const DWORD ended = WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("appeared=%d sent=%d ended=%d exit=0x%lx\n", appeared, sent ? 1 : 0, ended == WAIT_OBJECT_0, code);
    return appeared && sent && ended == WAIT_OBJECT_0 ? 0 : 1;
}
