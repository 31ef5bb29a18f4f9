# Cross-compiles the Windows programs with mingw-w64 (x86_64). The -posix
# compilers give std::thread, which GoogleTest needs.
set(KELVO_MINGW_PROCESSOR x86_64)
set(KELVO_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
