# SPDX-License-Identifier: BSD-2-Clause
# cmake -DREADME=README.md -DCC=cc -DINCLUDE=DIR -DLIBRARY=FILE -DWORK=DIR -P readme_example.cmake
# The README's C API example as it stands: the first C block of its section "C API", compiled as
# strict C99 against the header and the library and run; it prints the known answer of
# enkripsi.vec for "Hello, enkripsi" under the key text "example".
cmake_minimum_required(VERSION 3.25)
file(READ ${README} text)
string(FIND "${text}" "\n## C API\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} has no section C API")
endif()
string(SUBSTRING "${text}" ${at} -1 text)
if(NOT text MATCHES "\n```c\n(.*)")
  message(FATAL_ERROR "the section C API of ${README} has no C block")
endif()
set(text "${CMAKE_MATCH_1}")
string(FIND "${text}" "\n```" end)
string(SUBSTRING "${text}" 0 ${end} code)
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/readme_example.c "${code}\n")
get_filename_component(libdir ${LIBRARY} DIRECTORY)
execute_process(COMMAND ${CC} -std=c99 -Wall -Wextra -pedantic -Werror -I${INCLUDE}
    ${WORK}/readme_example.c -o ${WORK}/readme_example ${LIBRARY} -Wl,-rpath,${libdir}
  RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the README's example does not compile:\n${errors}")
endif()
execute_process(COMMAND ${WORK}/readme_example RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "atVS0o5yFqUwjPRsPCEd\n")
  message(FATAL_ERROR "the README's example exited ${rc} and printed '${out}'")
endif()
