# SPDX-License-Identifier: BSD-2-Clause
# What `cmake --install` puts where (GNUInstallDirs), as components that the packages take
# apart: runtime (the shared library), dialog (its X11 message box module), dev (headers, Pascal
# unit, link name, pkg-config and CMake package files), tool (the command-line tool, its manual
# page and completions, the documents) and licence (LICENSE beside the documents).
include(CMakePackageConfigHelpers)

set(ENKRIPSI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/enkripsi)

install(TARGETS enkripsi_library EXPORT enkripsi_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# The message box's X11 module, in the library's private folder, where libenkripsi.so (the
# folder enkripsi below its own) and the tool (bin/../lib/.../enkripsi) look for it.
if(TARGET enkripsi_dialog_x11)
  install(TARGETS enkripsi_dialog_x11
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/enkripsi COMPONENT dialog)
endif()
# The C interface of the texts beside it, libenkripsi-text.so.0 (enkripsi::text), with its header
# <enkripsi/text.h>.
if(TARGET enkripsi_text_api)
  install(TARGETS enkripsi_text_api EXPORT enkripsi_targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
  install(FILES ${PROJECT_SOURCE_DIR}/textapi/include/enkripsi/text.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/enkripsi COMPONENT dev)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/enkripsi.h
  ${PROJECT_SOURCE_DIR}/include/enkripsi_helpers.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
# Free Pascal and Delphi hosts compile the unit with their program (-Fu this folder).
install(FILES ${PROJECT_SOURCE_DIR}/pascal/enkripsi.pas
  DESTINATION ${CMAKE_INSTALL_DATADIR}/enkripsi/pascal COMPONENT dev)

install(TARGETS enkripsi_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
if(NOT WIN32)
  # The manual page compressed, as man finds it and Debian ships it.
  find_program(ENKRIPSI_GZIP gzip REQUIRED)
  set(manual ${PROJECT_BINARY_DIR}/enkripsi.1.gz)
  add_custom_command(OUTPUT ${manual}
    COMMAND ${ENKRIPSI_GZIP} -9nc ${PROJECT_SOURCE_DIR}/tool/enkripsi.1 > ${manual}
    DEPENDS ${PROJECT_SOURCE_DIR}/tool/enkripsi.1)
  add_custom_target(enkripsi_manual ALL DEPENDS ${manual})
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  # Where bash-completion and Debian's zsh look for the completions of installed commands.
  install(FILES ${PROJECT_SOURCE_DIR}/tool/completions/enkripsi.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME enkripsi
    COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/tool/completions/_enkripsi
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT tool)
endif()

# CMake hosts: find_package(enkripsi) gives the imported target enkripsi::enkripsi, with the
# header's folder on it, and enkripsi::text, the C interface of the texts. The files find the
# installed tree relative to themselves.
install(EXPORT enkripsi_targets NAMESPACE enkripsi:: FILE enkripsi-targets.cmake
  DESTINATION ${ENKRIPSI_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/enkripsi-config.cmake.in
  ${PROJECT_BINARY_DIR}/enkripsi-config.cmake INSTALL_DESTINATION ${ENKRIPSI_CMAKE_DIR})
# The major version is the SONAME's: a host built against 0.x runs with every later 0.y.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/enkripsi-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/enkripsi-config.cmake
  ${PROJECT_BINARY_DIR}/enkripsi-config-version.cmake
  DESTINATION ${ENKRIPSI_CMAKE_DIR} COMPONENT dev)

# Other build systems: pkg-config --cflags --libs enkripsi. The prefix is found from the .pc
# file's own folder, so an installed tree works wherever it was installed (cmake --install
# --prefix) or moved to. A distribution's package, whose files never move, may name its prefix
# instead: pkg-config then knows /usr/include for the system folder it is and leaves it out.
option(ENKRIPSI_PKGCONFIG_RELOCATABLE
  "enkripsi.pc finds the prefix from its own folder (OFF: the configured prefix)" ON)
if(NOT WIN32)
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(ENKRIPSI_PKGCONFIG_RELOCATABLE AND NOT IS_ABSOLUTE ${pc_dir})
    # As many ".." as the folder is deep below the prefix (lib/pkgconfig: 2; Debian's
    # lib/x86_64-linux-gnu/pkgconfig: 3).
    file(RELATIVE_PATH up /prefix/${pc_dir} /prefix)
    set(ENKRIPSI_PC_PREFIX "\${pcfiledir}/${up}")
  else()
    set(ENKRIPSI_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  endif()
  # A folder given as an absolute path stays where it was given.
  foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
      set(ENKRIPSI_PC_${dir} ${CMAKE_INSTALL_${dir}})
    else()
      set(ENKRIPSI_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/enkripsi.pc.in ${PROJECT_BINARY_DIR}/enkripsi.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/enkripsi.pc DESTINATION ${pc_dir} COMPONENT dev)
  # pkg-config --cflags --libs enkripsi-text: the C interface of the texts, found the same way.
  if(TARGET enkripsi_text_api)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/enkripsi-text.pc.in
      ${PROJECT_BINARY_DIR}/enkripsi-text.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/enkripsi-text.pc DESTINATION ${pc_dir} COMPONENT dev)
  endif()
endif()

# The licence beside the documents. A Debian package carries it in its copyright file
# (cmake/packaging.cmake) instead, so it has a component of its own that no package takes.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

# The README with the documents it links, in the same relative places.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/docs/SECURITY.md ${PROJECT_SOURCE_DIR}/docs/dialog.md
  ${PROJECT_SOURCE_DIR}/docs/dialog-looks.png ${PROJECT_SOURCE_DIR}/docs/MIGRATING.md
  ${PROJECT_SOURCE_DIR}/docs/VERSIONING.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT tool)
