# Debian packages, made by CPack from the install components (scripts/dist.sh runs it on a build
# configured with the prefix /usr, the `package` preset):
#   libenkripsi0     the shared library (runtime),
#   libenkripsi-dev  header, Pascal unit, link name, pkg-config and CMake package files (dev),
#   enkripsi         the command-line tool and the documents (tool).
# The Windows release archive is put together by scripts/dist.sh from the MinGW build.
set(CPACK_PACKAGE_NAME enkripsi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The synopsis is each package's own first description line: no common summary before it
# (IGNORE reads as false, which is how CPack is told there is none).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY IGNORE)
set(CPACK_PACKAGE_CONTACT "enkripsi maintainers <maintainers@enkripsi.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the binaries themselves (dpkg-shlibdeps), and a shlibs file so that packages
# built against libenkripsi0 depend on it in turn.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The runtime also tells dpkg to refresh the linker cache (a trigger, which Debian 12 expects).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_STRIP_FILES ON)

# component -> package
set(ENKRIPSI_DEBIAN_COMPONENTS runtime dev tool)
set(ENKRIPSI_DEBIAN_PACKAGES libenkripsi${PROJECT_VERSION_MAJOR} libenkripsi-dev enkripsi)

# Every package carries its changelog in Debian's form, /usr/share/doc/PACKAGE/changelog.gz (the
# project's own history is CHANGELOG.md, in the package enkripsi). It is dated with the last
# commit, so that one commit gives the same packages.
execute_process(COMMAND git log -1 --format=%cD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE ENKRIPSI_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT ENKRIPSI_CHANGELOG_DATE)
  string(TIMESTAMP ENKRIPSI_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
find_program(ENKRIPSI_GZIP gzip REQUIRED)
foreach(component package IN ZIP_LISTS ENKRIPSI_DEBIAN_COMPONENTS ENKRIPSI_DEBIAN_PACKAGES)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(dir ${PROJECT_BINARY_DIR}/debian/${package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${dir}/changelog @ONLY)
  execute_process(COMMAND ${ENKRIPSI_GZIP} -9nc ${dir}/changelog OUTPUT_FILE ${dir}/changelog.gz
    COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    COMPONENT ${component})
endforeach()

# Each description: the synopsis, then the extended text (CPack indents it and turns an empty
# line into the paragraph mark).
set(common_description
"enkripsi encrypts a text with ICE2 in 8-bit cipher feedback, keyed by the
SHA-512 digest of a configured key text, and returns it as Base64 text: the
same text under the same key text always gives the same output. It also shows
a skinned modal message box with the buttons Ya, Tidak and Cancel.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "text encryption and message box library
${common_description}

This package contains the shared library, libenkripsi.so.0, with its two
entry points enkripsi and msgAll.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libenkripsi${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "text encryption and message box library - development files
${common_description}

This package contains what host programs are built with: the C header
enkripsi.h with the opt-in helpers of enkripsi_helpers.h, the Object Pascal
unit enkripsi.pas, the pkg-config file and the CMake package (imported target
enkripsi::enkripsi).")

set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "command-line text encryption with the enkripsi cipher
${common_description}

This package contains the command-line tool enkripsi, with its manual page
and its bash and zsh completions: it encrypts and decrypts texts, lines and
whole files exactly as the library does, runs the cipher's self-tests and
shows the message box. The documentation is here too.")

set(CPACK_COMPONENTS_ALL ${ENKRIPSI_DEBIAN_COMPONENTS})
include(CPack)
