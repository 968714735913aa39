// cdrpreview.exe: the command line arrives in UTF-16 and is handed on in
// UTF-8, as the rest of the tool takes every name; what it prints is UTF-8,
// which the console is set to show.
#include <windows.h>

#include <string>
#include <vector>

#include "windows_text.h"

int cdrpreviewMain(int argc, char** argv);

int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(cdrpreview::utf8Of(wargv[i], wcslen(wargv[i])));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::SetConsoleOutputCP(CP_UTF8);
    return cdrpreviewMain(argc, argv.data());
}
