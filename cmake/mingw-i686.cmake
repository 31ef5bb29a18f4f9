# Cross-compiles Windows programs with mingw-w64 (i686), posix thread model.
# The -posix compilers give std::thread, which GoogleTest needs: the win32
# preset builds its GoogleTest programs with this file and its shipped
# programs with mingw-i686-win32.cmake.
set(KELVO_MINGW_PROCESSOR i686)
set(KELVO_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
