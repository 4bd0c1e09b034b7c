# SPDX-License-Identifier: BSD-2-Clause
# Neither the library nor the tool brings an X11 library into a process: none is NEEDED by FILES
# or by any library of their ldd closure, and TOOL's runs without the dialog (--help, an
# encryption) load none at run time either (the loader's LD_DEBUG=libs report). Only the dialog
# module may need them.
#   cmake -DFILES=<file;...> [-DTOOL=<enkripsi>] -P check_no_x11.cmake
set(x11_names "^lib(X11|X11-xcb|Xft|Xext|Xrender|Xau|Xdmcp|xcb[-a-z0-9]*|fontconfig|freetype)\\.so")
set(breaches "")

foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no such file: ${file}")
  endif()
  execute_process(COMMAND ldd "${file}" OUTPUT_VARIABLE ldd_out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd failed on ${file}")
  endif()
  # Every resolved library of the closure: "name => /path (address)".
  string(REGEX MATCHALL "=> (/[^ \n]+)" resolved "${ldd_out}")
  set(closure "${file}")
  foreach(entry IN LISTS resolved)
    string(REGEX REPLACE "^=> " "" path "${entry}")
    list(APPEND closure "${path}")
  endforeach()
  foreach(object IN LISTS closure)
    execute_process(COMMAND readelf -d "${object}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "readelf failed on ${object}")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
    foreach(line IN LISTS needed)
      string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${line}")
      if(name MATCHES "${x11_names}")
        string(APPEND breaches "\n  ${object} needs ${name} (in the closure of ${file})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(TOOL)
  foreach(run "--help" "encrypt;x")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=libs ENKRIPSI_KEY_TEXT=example
        "${TOOL}" ${run}
      OUTPUT_QUIET ERROR_VARIABLE debug RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${TOOL} ${run} failed (${rc}):\n${debug}")
    endif()
    string(REGEX MATCHALL "calling init: [^\n]+" inits "${debug}")
    foreach(init IN LISTS inits)
      string(REGEX REPLACE "^calling init: " "" path "${init}")
      get_filename_component(name "${path}" NAME)
      if(name MATCHES "${x11_names}")
        string(APPEND breaches "\n  '${TOOL} ${run}' loads ${path}")
      endif()
    endforeach()
    if(NOT inits)
      message(FATAL_ERROR "LD_DEBUG=libs reported nothing for ${TOOL} ${run}")
    endif()
  endforeach()
endif()

if(breaches)
  message(FATAL_ERROR "X11 outside the dialog module:${breaches}")
endif()
