# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers
# (g++-mingw-w64-i686). Tests run under wine, in a wine prefix of their own
# inside the build tree.
#
#   cmake -S . -B build-win32 --toolchain cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
# i686 makes cmake/flags.cmake add -msse2 -mfpmath=sse: x87 registers would
# keep sums in wider precision and change results.
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUORLEX_MINGW_PREFIX i686-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which GCC 12's win32
# model lacks. Its winpthread is linked in statically (below).
set(CMAKE_C_COMPILER ${QUORLEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORLEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORLEX_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${QUORLEX_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORLEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into each binary, so it needs only
# system DLLs beside it.
set(QUORLEX_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${QUORLEX_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${QUORLEX_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${QUORLEX_STATIC_RUNTIME}")

# CTest starts every .exe through wine, in a prefix of its own inside the
# build tree: no display, no debug chatter, no prompts to install Mono or
# Gecko when the prefix is first made.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
      WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
      wine)
endif()
