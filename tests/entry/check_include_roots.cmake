# SPDX-License-Identifier: BSD-2-Clause
# Every target of the boundary shows the public header's folder and no other: its own headers are
# internal, so a target that links it cannot include them by accident.
#   cmake -DROOTS=<file> -DALLOWED=<folder> -P check_include_roots.cmake
# ROOTS holds lines "<target>=<include folders, ;-separated>", as the build made them.
file(STRINGS ${ROOTS} lines)
if(NOT lines)
  message(FATAL_ERROR "${ROOTS} names no target")
endif()
set(breaches "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^=]+)=(.*)$")
    message(FATAL_ERROR "${ROOTS}: not an entry: '${line}'")
  endif()
  set(target ${CMAKE_MATCH_1})
  set(folders ${CMAKE_MATCH_2})
  foreach(folder IN LISTS folders)
    if(folder STREQUAL "")
      continue()  # an install-only folder, empty in the build tree
    endif()
    if(NOT folder STREQUAL ALLOWED)
      string(APPEND breaches "\n  ${target}: ${folder}")
    endif()
  endforeach()
endforeach()
if(NOT breaches STREQUAL "")
  message(FATAL_ERROR "include folders beyond ${ALLOWED}:${breaches}")
endif()
