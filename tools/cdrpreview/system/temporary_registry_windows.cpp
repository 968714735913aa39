// The cleanup on Ctrl+C, Ctrl+Break and the console's closing: the
// temporary files noted are deleted and the program ends as Ctrl+C ends a
// console program. Windows runs the handler on a thread of its own, so a
// step under way on any worker simply ends before the cleanup goes on.
#include <windows.h>

#include "output_file.h"
#include "temporary_registry.h"

namespace cdrpreview {
namespace {

void removeFile(const char* name) {
    wchar_t wide[MAX_PATH * 4];
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, sizeof wide / sizeof wide[0]);
    if (length > 0) ::DeleteFileW(wide);
}

BOOL WINAPI removeAndEnd(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            removeNotedTemporaries(removeFile);
            ::ExitProcess(STATUS_CONTROL_C_EXIT);
        default: return FALSE;
    }
}

}  // namespace

FileStep::FileStep() { beginStep(); }
FileStep::~FileStep() { endStep(); }

void removeTemporaryFilesOnSignals(int writers) {
    makeTemporarySlots(writers);
    ::SetConsoleCtrlHandler(removeAndEnd, TRUE);
}

}  // namespace cdrpreview
