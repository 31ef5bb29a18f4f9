# The product's names: what its user reads and the files on disk. The one
# place they are written: the build names its programs after them, and
# the setup program and kelvo-pack read them from the generated header
# product_names.h.
set(KELVO_DISPLAY_NAME "Kelvo Glintframe")
set(KELVO_SETUP_NAME GlintframeSetup)        # the setup program, .exe
set(KELVO_INSTALLER_NAME GlintframeInst)     # the installer entry, .exe
set(KELVO_CONTAINER_FILE_NAME install.dat)   # the container written beside the setup program

set(KELVO_SETUP_FILE_NAME ${KELVO_SETUP_NAME}.exe)
set(KELVO_STUB_NAME ${KELVO_SETUP_NAME}-nopayload)
set(KELVO_STUB_FILE_NAME ${KELVO_STUB_NAME}.exe)
set(KELVO_INSTALLER_FILE_NAME ${KELVO_INSTALLER_NAME}.exe)

configure_file(${CMAKE_CURRENT_LIST_DIR}/product_names.h.in
               ${CMAKE_BINARY_DIR}/generated/product_names.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
