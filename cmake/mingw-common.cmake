# Shared part of the MinGW-w64 toolchain files; the including file sets
# OLTSENSOR_MINGW_TRIPLET.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${OLTSENSOR_MINGW_TRIPLET})

set(CMAKE_C_COMPILER ${OLTSENSOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OLTSENSOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${OLTSENSOR_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OLTSENSOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained file: the GCC runtime, libstdc++ and winpthreads linked
# in, so the exe imports nothing but DLLs that every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
