// Text between the tool (UTF-8) and Windows (UTF-16), and Windows' error
// codes in the words the tool uses elsewhere.
#pragma once

#include <windows.h>

#include <string>

namespace cdrpreview {

std::wstring wideOf(const std::string& utf8);
std::string utf8Of(const wchar_t* wide, size_t length);
inline std::string utf8Of(const std::wstring& wide) { return utf8Of(wide.data(), wide.size()); }

// The C library's error number for a Windows error code (EIO when there
// is none close), so that reasons read as they do on other systems.
int errnoOf(DWORD code);
// Sets errno from GetLastError() and gives -1, for functions that report
// as the C library does.
int failWithLastError();
// The reason for a Windows error code.
std::string reasonOf(DWORD code);

}  // namespace cdrpreview
