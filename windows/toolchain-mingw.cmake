# The mingw-w64 cross toolchain for one Windows architecture, shared by the
# module's 32-bit DLL build (platform/mingw32-toolchain.cmake) and the
# Windows applications (windows/toolchain-win32.cmake, -win64.cmake). The
# including file sets CMAKE_SYSTEM_PROCESSOR, CDR_MINGW_PREFIX (the target
# triplet) and, for the compilers of the posix thread model, which
# std::thread and std::mutex need, CDR_MINGW_SUFFIX to "-posix".
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${CDR_MINGW_PREFIX}-gcc${CDR_MINGW_SUFFIX})
set(CMAKE_CXX_COMPILER ${CDR_MINGW_PREFIX}-g++${CDR_MINGW_SUFFIX})
set(CMAKE_RC_COMPILER ${CDR_MINGW_PREFIX}-windres)
find_program(CDR_MINGW_OBJDUMP ${CDR_MINGW_PREFIX}-objdump)
find_program(CDR_MINGW_NM ${CDR_MINGW_PREFIX}-nm)

set(CMAKE_FIND_ROOT_PATH /usr/${CDR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
