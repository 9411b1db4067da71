# Cross-builds the 32-bit Windows console exe (the one copied onto a PRTG
# probe) with Debian's MinGW-w64 toolchain, in its posix thread model (the
# -posix compilers of mingw-common.cmake). The program starts no thread and
# holds no lock, so the win32 model would build it too; the posix one is the
# one the Windows suite runs under wine, and winpthreads is linked in
# statically, so the exe needs no DLL for it.
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(OLTSENSOR_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
