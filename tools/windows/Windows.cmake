# What the Windows build (cross-built with tools/windows/mingw-w64.cmake) needs beyond the shared
# description: static codec libraries from the dependency prefix tools/windows/build-deps.sh made.
if(NOT VELDRIN_WINDOWS_DEPS)
    message(FATAL_ERROR "Set VELDRIN_WINDOWS_DEPS to the prefix tools/windows/build-deps.sh printed")
endif()

# FLAC's headers import its functions from a DLL unless told it is linked statically.
add_compile_definitions(FLAC__NO_DLL)

# Static libraries must come after their users on the link line; pkg-config names each library
# once in no particular order, so the whole set follows every link again, users before what they use.
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES
    " -L${VELDRIN_WINDOWS_DEPS}/lib -lvorbisenc -lvorbisfile -lvorbis -lFLAC -logg -lpng16 -ljpeg -lz"
    " -lmpg123 -lshlwapi -lfftw3f_threads -lfftw3f")
string(APPEND CMAKE_C_STANDARD_LIBRARIES " -L${VELDRIN_WINDOWS_DEPS}/lib")

# Their headers for every target (the framework includes png.h, jpeglib.h, FLAC and Vorbis headers).
include_directories(SYSTEM ${VELDRIN_WINDOWS_DEPS}/include)

# FFmpeg's few demuxers and decoders for the sound-file decoder (MPEG-4, CAF, Opus), a static build
# of their own from tools/windows/build-ffmpeg.sh. Named by full path, users before what they use.
if(NOT VELDRIN_WINDOWS_FFMPEG)
    message(FATAL_ERROR "Set VELDRIN_WINDOWS_FFMPEG to the prefix tools/windows/build-ffmpeg.sh printed")
endif()
add_library(veldrin_ffmpeg INTERFACE)
target_include_directories(veldrin_ffmpeg SYSTEM INTERFACE ${VELDRIN_WINDOWS_FFMPEG}/include)
target_link_libraries(veldrin_ffmpeg INTERFACE
    ${VELDRIN_WINDOWS_FFMPEG}/lib/libavformat.a ${VELDRIN_WINDOWS_FFMPEG}/lib/libavcodec.a
    ${VELDRIN_WINDOWS_FFMPEG}/lib/libswresample.a ${VELDRIN_WINDOWS_FFMPEG}/lib/libavutil.a bcrypt ole32 user32 atomic)
