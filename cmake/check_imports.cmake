# cmake -DFILE=PATH -DOBJDUMP=PATH -P check_imports.cmake
# Fails when the program FILE imports a DLL that is not one of Windows'
# KnownDLLs: the loader looks for any other first in the program's own
# folder, where a download folder may hold a planted copy.
cmake_minimum_required(VERSION 3.25)
set(known_dlls advapi32 comdlg32 gdi32 kernel32 msvcrt ole32 oleaut32 shell32 user32)
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${FILE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "${FILE} shows no imports: not a program objdump reads")
endif()
foreach(import IN LISTS imports)
  string(REGEX REPLACE "DLL Name: (.+)\\.[dD][lL][lL]$" "\\1" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST known_dlls)
    message(FATAL_ERROR "${FILE} imports ${dll}.dll, which is not a KnownDLL")
  endif()
  list(APPEND seen ${dll})
endforeach()
message("${FILE} imports KnownDLLs only: ${seen}")
