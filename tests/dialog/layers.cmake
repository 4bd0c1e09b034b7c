# SPDX-License-Identifier: BSD-2-Clause
# The dialog's layers, checked from its sources' #include lines: model/ names nothing of skins/,
# the shells or MsgAll; skins/ nothing of the shells or MsgAll; neither includes a window
# system. A breach is named with its file and line.
#   cmake -DDIALOG_DIR=<source>/dialog -P layers.cmake
if(NOT IS_DIRECTORY "${DIALOG_DIR}/model" OR NOT IS_DIRECTORY "${DIALOG_DIR}/skins")
  message(FATAL_ERROR "DIALOG_DIR=${DIALOG_DIR} is not the dialog's source folder")
endif()

# What a layer's files may not include: quoted paths by their start, and system headers.
set(shells_and_above "dialog/x11/" "dialog/win32/" "dialog/platform_host.h" "dialog/msg_all")
set(model_forbidden "dialog/skins/" ${shells_and_above})
set(skins_forbidden ${shells_and_above})
set(window_systems "X11/" "windows.h" "winuser.h" "wingdi.h")

set(breaches "")
foreach(layer model skins)
  file(GLOB files "${DIALOG_DIR}/${layer}/*.h" "${DIALOG_DIR}/${layer}/*.cpp")
  if(NOT files)
    message(FATAL_ERROR "no sources in ${DIALOG_DIR}/${layer}")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH name "${DIALOG_DIR}/.." "${file}")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]+)")
        continue()
      endif()
      set(path "${CMAKE_MATCH_2}")
      set(forbidden ${${layer}_forbidden})
      if(CMAKE_MATCH_1 STREQUAL "<")
        set(forbidden ${window_systems})
      endif()
      foreach(start IN LISTS forbidden)
        string(FIND "${path}" "${start}" at)
        if(at EQUAL 0)
          string(APPEND breaches "\n  ${name}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(breaches)
  message(FATAL_ERROR "the dialog's layers are crossed (model < skins < shells, MsgAll):"
    "${breaches}")
endif()
