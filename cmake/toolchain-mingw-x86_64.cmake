# Cross-builds the 64-bit Windows exe of the same sources, which the tests
# run under wine64 on this machine. Same settings as the 32-bit build.
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
set(OLTSENSOR_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
