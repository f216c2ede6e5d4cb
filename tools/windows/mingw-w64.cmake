# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELDRIN_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VELDRIN_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELDRIN_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${VELDRIN_MINGW_HOST}-windres)

# Libraries, headers and packages come from the toolchain and the cross-built dependencies only;
# programs (juceaide, pkg-config) are the build machine's own.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VELDRIN_MINGW_HOST})
if(DEFINED ENV{VELDRIN_WINDOWS_DEPS_PREFIX})
    list(APPEND CMAKE_FIND_ROOT_PATH $ENV{VELDRIN_WINDOWS_DEPS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime and libraries: the binaries import only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
