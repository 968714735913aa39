# Cross build of the Windows applications (the picture library, cdrpreview.exe
# and what stands on them) with the mingw-w64 compilers of the posix thread
# model, which std::thread and std::mutex need. Included by the toolchain
# file of each architecture after it sets CDR_MINGW_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${CDR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CDR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CDR_MINGW_PREFIX}-windres)
find_program(CDR_MINGW_OBJDUMP ${CDR_MINGW_PREFIX}-objdump)
find_program(CDR_MINGW_NM ${CDR_MINGW_PREFIX}-nm)

set(CMAKE_FIND_ROOT_PATH /usr/${CDR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The applications, not the module's DLL build (platform/mingw32-toolchain.cmake).
set(CDR_WINDOWS_APPS ON CACHE BOOL "Build the Windows applications" FORCE)

# Static libraries only: the programs import nothing but the system's DLLs.
set(ZLIB_USE_STATIC_LIBS ON)
