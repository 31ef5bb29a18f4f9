# cmake -DFILE=PATH -DBUDGET=BYTES -P check_size.cmake
# Fails when FILE is missing or larger than BUDGET bytes; says both figures.
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "${FILE} is missing (budget ${BUDGET} bytes)")
endif()
file(SIZE "${FILE}" size)
if(size GREATER BUDGET)
  math(EXPR over "${size} - ${BUDGET}")
  message(FATAL_ERROR "${FILE} is ${size} bytes, ${over} over its budget of ${BUDGET} bytes")
endif()
message("${FILE}: ${size} bytes, within its budget of ${BUDGET} bytes")
