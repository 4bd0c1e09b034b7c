# SPDX-License-Identifier: BSD-2-Clause
# The export list (exports.txt) as CMake reads it.
#   enkripsi_read_exports(<names-var> <bytes-var> <file>): the names, and the argument bytes of
#   each, in the list's order. Blank lines and lines starting with "#" are not entries.
function(enkripsi_read_exports names_var bytes_var file)
  file(STRINGS ${file} lines)
  set(names "")
  set(bytes "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]+([0-9]+)[ \t]*$")
      message(FATAL_ERROR "${file}: not an entry: '${line}'")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND bytes ${CMAKE_MATCH_2})
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${bytes_var} ${bytes} PARENT_SCOPE)
endfunction()
