# Cross-compiling for 64-bit Windows with Debian's mingw-w64, the posix-thread variant
# (g++-mingw-w64-x86-64-posix): std::thread and std::mutex need it.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Where wine is installed, it runs the built programs (try_run, ctest, custom commands
# naming an executable target).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZAV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZAV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZAV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZAV_MINGW_TRIPLE}-windres)

# Libraries and headers of the target only; programs (moc, ninja) from the build host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZAV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 keeps its loader out of PATH.
find_program(ZAV_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ZAV_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZAV_WINE})
endif()
