# Cross-compiles the shipped Windows programs with mingw-w64 (i686), win32
# thread model: the C++ runtime uses Windows' own primitives, so no
# winpthreads is linked into the programs. These compilers have no
# std::thread; the GoogleTest programs of this preset are built with
# mingw-i686.cmake (KELVO_UNIT_TEST_TOOLCHAIN).
set(KELVO_MINGW_PROCESSOR i686)
set(KELVO_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
