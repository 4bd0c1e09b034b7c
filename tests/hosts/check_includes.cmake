# SPDX-License-Identifier: BSD-2-Clause
# cmake -DHEADER=FILE -DALLOWED=<a.h>;<b.h> -P check_includes.cmake
# Every #include directive of HEADER, in every conditional branch (so a branch for another
# platform counts too), names one of the ALLOWED headers.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${HEADER} directives REGEX "^[ \t]*#[ \t]*include")
foreach(directive IN LISTS directives)
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]*[>\"]).*" "\\1" name "${directive}")
  if(NOT name IN_LIST ALLOWED)
    message(FATAL_ERROR "${HEADER} includes ${name}; it may include only ${ALLOWED}")
  endif()
endforeach()
