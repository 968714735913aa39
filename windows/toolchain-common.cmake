# Cross build of the Windows applications (the picture library, cdrpreview.exe
# and what stands on them) with the mingw-w64 compilers of the posix thread
# model. Included by the toolchain file of each architecture after it sets
# CMAKE_SYSTEM_PROCESSOR and CDR_MINGW_PREFIX.
set(CDR_MINGW_SUFFIX -posix)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)

# The applications, not the module's DLL build (platform/mingw32-toolchain.cmake).
set(CDR_WINDOWS_APPS ON CACHE BOOL "Build the Windows applications" FORCE)

# Static libraries only: the programs import nothing but the system's DLLs.
set(ZLIB_USE_STATIC_LIBS ON)
