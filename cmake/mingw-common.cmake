# What the mingw-w64 toolchain files share. The including file sets
# KELVO_MINGW_PROCESSOR (i686 or x86_64) and KELVO_MINGW_THREADS (posix or
# win32, the compilers' thread model) first.
set(triple ${KELVO_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KELVO_MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${triple}-gcc-${KELVO_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${triple}-g++-${KELVO_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests and build steps run the .exe files through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
