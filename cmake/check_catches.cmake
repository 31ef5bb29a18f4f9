# cmake -DNM=PATH -DFILES="a.obj;b.a;..." -P check_catches.cmake
# Fails when one of FILES (objects or static libraries) refers to the type
# of std::out_of_range, std::length_error or std::logic_error, as a catch or
# a type test by that type does. The setup program links runtime/std_throw.cc,
# whose throwers raise another type for the library's checks: there such a
# catch would never match.
cmake_minimum_required(VERSION 3.25)
set(type_infos _ZTISt12out_of_range _ZTISt12length_error _ZTISt11logic_error)
string(JOIN "|" pattern ${type_infos})
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${NM} -A ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE status
                  ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${file}")
  endif()
  string(REGEX MATCHALL "[^\n]*(${pattern})[^\n]*" uses "${symbols}")
  if(uses)
    list(JOIN uses "\n  " shown)
    message(FATAL_ERROR "The setup program links code that tells the standard library's "
                        "check failures apart by type, which runtime/std_throw.cc does not "
                        "raise:\n  ${shown}")
  endif()
endforeach()
list(LENGTH FILES count)
message("${count} files of the setup program refer to none of: ${type_infos}")
