# SPDX-License-Identifier: BSD-2-Clause
# Builds the Debian packages that cmake/packaging.cmake describes in SETTINGS, from the install
# components of its build tree, the way Debian's own helpers lay a package out:
#   - the component installed under debian/PACKAGE with DESTDIR, the copyright and the Debian
#     changelog added in /usr/share/doc/PACKAGE;
#   - ELF files stripped as dh_strip strips them (the symbol table and debugging sections, and
#     the .comment and .note sections, which name the tools that built them);
#   - the library's symbols checked against the template (dpkg-gensymbols -c4: an export added or
#     gone stops the build until the template says so);
#   - the dependencies that the binaries need (dpkg-shlibdeps), md5sums, Installed-Size;
#   - dpkg-deb --root-owner-group, every time clamped to the last commit's (SOURCE_DATE_EPOCH).
# Run by the target debian_packages: cmake -DSETTINGS=FILE -P make_packages.cmake
cmake_minimum_required(VERSION 3.25)
include(${SETTINGS})

if(NOT PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "Debian packages install into /usr, this build into ${PREFIX}: configure "
    "with -DCMAKE_INSTALL_PREFIX=/usr (the preset package)")
endif()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${top} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# dpkg-shlibdeps and dpkg-gensymbols run beside debian/, as in a source package; the packages'
# fields come from the settings, so its control file is empty.
get_filename_component(top ${WORK_DIR} DIRECTORY)
file(REMOVE_RECURSE ${WORK_DIR} ${OUTPUT_DIR})
file(MAKE_DIRECTORY ${WORK_DIR} ${OUTPUT_DIR})
file(TOUCH ${WORK_DIR}/control)

foreach(component IN LISTS COMPONENTS)
  set(package ${${component}_PACKAGE})
  set(root ${WORK_DIR}/${package})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --component ${component}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(COPY ${${component}_DOCS} DESTINATION ${root}${PREFIX}/${DOC_DIR}/${package}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  file(GLOB_RECURSE paths LIST_DIRECTORIES true ${root}/*)
  list(SORT paths)
  set(elf_files "")
  set(md5sums "")
  set(installed_kib 0)
  foreach(path IN LISTS paths)
    if(IS_SYMLINK ${path} OR IS_DIRECTORY ${path})
      math(EXPR installed_kib "${installed_kib} + 1")
      if(NOT IS_SYMLINK ${path})
        file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
          GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      endif()
      continue()
    endif()
    file(READ ${path} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      if(path MATCHES "\\.so(\\.[0-9]+)*$")
        run(${STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded ${path})
      else()
        run(${STRIP} --remove-section=.comment --remove-section=.note ${path})
      endif()
      list(APPEND elf_files ${path})
    endif()
    file(SIZE ${path} size)
    math(EXPR installed_kib "${installed_kib} + (${size} + 1023) / 1024")
    file(MD5 ${path} md5)
    file(RELATIVE_PATH relative ${root} ${path})
    string(APPEND md5sums "${md5}  ${relative}\n")
  endforeach()

  set(control_dir ${root}/DEBIAN)
  file(MAKE_DIRECTORY ${control_dir})
  if(${component}_CONTROL)
    file(COPY ${${component}_CONTROL} DESTINATION ${control_dir}
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  if(${component}_SYMBOLS)
    run(${DPKG_GENSYMBOLS} -p${package} -v${VERSION} -P${root} -I${${component}_SYMBOLS}
      -O${control_dir}/symbols -c4 -q)
  endif()

  set(depends ${${component}_DEPENDS})
  if(elf_files)
    list(TRANSFORM elf_files PREPEND -e)
    execute_process(COMMAND ${DPKG_SHLIBDEPS} -O ${elf_files} WORKING_DIRECTORY ${top}
      OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
    list(APPEND depends ${found})
  endif()
  list(JOIN depends ", " depends)

  set(control "Package: ${package}\nVersion: ${VERSION}\nArchitecture: ${ARCH}\n")
  if(${component}_MULTIARCH)
    string(APPEND control "Multi-Arch: ${${component}_MULTIARCH}\n")
  endif()
  string(APPEND control "Maintainer: ${MAINTAINER}\nInstalled-Size: ${installed_kib}\n")
  if(depends)
    string(APPEND control "Depends: ${depends}\n")
  endif()
  if(${component}_RECOMMENDS)
    string(APPEND control "Recommends: ${${component}_RECOMMENDS}\n")
  endif()
  string(APPEND control "Section: ${${component}_SECTION}\nPriority: optional\n"
    "Description: ${${component}_DESCRIPTION}\n")
  file(WRITE ${control_dir}/control "${control}")
  file(WRITE ${control_dir}/md5sums "${md5sums}")
  file(CHMOD ${control_dir}/control ${control_dir}/md5sums
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

  run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH}
    ${DPKG_DEB} --root-owner-group --build ${root} ${OUTPUT_DIR}/${package}_${VERSION}_${ARCH}.deb)
endforeach()
