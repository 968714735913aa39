// cdrpreview.exe: the command line arrives in UTF-16 and is handed on in
// UTF-8, as the rest of the tool takes every name; what it prints is UTF-8,
// which the console is set to show.
#include <windows.h>

#include <string>
#include <vector>

#include "system/windows_text.h"

int cdrpreviewMain(int argc, char** argv);

int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(cdrpreview::utf8Of(wargv[i], wcslen(wargv[i])));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::SetConsoleOutputCP(CP_UTF8);
    // The progress bar redraws its line with terminal sequences, which the
    // console (Windows 10 and later) takes when asked.
    const HANDLE messages = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(messages, &mode)) ::SetConsoleMode(messages, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return cdrpreviewMain(argc, argv.data());
}
