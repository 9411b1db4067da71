# Cross-builds the 32-bit Windows console exe (the one copied onto a PRTG
# probe) with Debian's MinGW-w64 toolchain. The posix thread model is needed:
# the win32 one lacks std::mutex and std::condition_variable in GCC 12.
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(OLTSENSOR_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
