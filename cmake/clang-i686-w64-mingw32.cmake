# 32-bit Windows on i386 through clang and lld, on Debian's MinGW-w64 headers
# and runtime and GCC's libraries (the posix variant, as the GCC build uses).
# Plain clang finds neither GCC's C++ library, under a folder named 12-posix,
# nor stays out of the host's /usr/include, so both are given here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KELVORIN_TRIPLE i686-w64-mingw32)
file(GLOB KELVORIN_GCC_DIRS /usr/lib/gcc/${KELVORIN_TRIPLE}/*-posix)
if(NOT KELVORIN_GCC_DIRS)
    message(FATAL_ERROR "No /usr/lib/gcc/${KELVORIN_TRIPLE}/*-posix: install g++-mingw-w64-i686")
endif()
list(GET KELVORIN_GCC_DIRS -1 KELVORIN_GCC_DIR)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${KELVORIN_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KELVORIN_TRIPLE})
set(CMAKE_RC_COMPILER ${KELVORIN_TRIPLE}-windres)
set(CMAKE_SYSROOT /usr/${KELVORIN_TRIPLE})

set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${KELVORIN_GCC_DIR}/include/c++
    ${KELVORIN_GCC_DIR}/include/c++/${KELVORIN_TRIPLE} ${KELVORIN_GCC_DIR}/include/c++/backward)
set(CMAKE_C_FLAGS_INIT -pthread)
set(CMAKE_CXX_FLAGS_INIT -pthread)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -B${KELVORIN_GCC_DIR} -L${KELVORIN_GCC_DIR}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

set(CMAKE_FIND_ROOT_PATH /usr/${KELVORIN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
