# The Windows applications for 32-bit Windows (x86).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CDR_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake)
