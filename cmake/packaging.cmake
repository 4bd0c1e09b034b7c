# SPDX-License-Identifier: BSD-2-Clause
# Debian packages, made from the install components by the target debian_packages into
# build/<preset>/debs (scripts/dist.sh builds it on the `package` preset, prefix /usr, with
# Debian's hardening flags):
#   libenkripsi0     the shared libraries, libenkripsi and libenkripsi-text (runtime),
#   libenkripsi0-dialog  the message box's X11 module, which the library and the tool load on
#                    demand (dialog), when the dialog is built,
#   libenkripsi-dev  header, Pascal unit, link name, pkg-config and CMake package files (dev),
#   enkripsi         the command-line tool and the documents (tool),
#   postgresql-15-enkripsi  the PostgreSQL extension (postgresql), when it is built,
#   libsqlite3-mod-enkripsi  the SQLite extension (sqlite), when it is built.
# cmake/debian/make_packages.cmake lays each one out as dpkg-deb builds it, with the control
# fields written here: CPack's generator cannot say Multi-Arch, and it adds ldconfig calls to
# every library package, where Debian 12 wants the ldconfig trigger alone.
# The Windows release archive is put together by scripts/dist.sh from the MinGW build.
find_program(ENKRIPSI_DPKG_DEB dpkg-deb)
find_program(ENKRIPSI_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ENKRIPSI_DPKG_GENSYMBOLS dpkg-gensymbols)
if(NOT ENKRIPSI_DPKG_DEB OR NOT ENKRIPSI_DPKG_SHLIBDEPS OR NOT ENKRIPSI_DPKG_GENSYMBOLS)
  message(STATUS "enkripsi: no Debian packages (dpkg-deb, dpkg-shlibdeps or dpkg-gensymbols "
    "missing: Debian package dpkg-dev)")
  return()
endif()
find_program(ENKRIPSI_GZIP gzip REQUIRED)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ENKRIPSI_DEBIAN_ARCH
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(ENKRIPSI_DEBIAN_MAINTAINER "enkripsi maintainers <maintainers@enkripsi.invalid>")
set(runtime_package libenkripsi${PROJECT_VERSION_MAJOR})

# One commit gives the same packages: the changelog's date and every file's time (dpkg-deb
# clamps them to SOURCE_DATE_EPOCH) are the last commit's.
execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE ENKRIPSI_DEBIAN_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT ENKRIPSI_DEBIAN_EPOCH)
  string(TIMESTAMP ENKRIPSI_DEBIAN_EPOCH "%s" UTC)
endif()
execute_process(COMMAND date -u -R -d @${ENKRIPSI_DEBIAN_EPOCH}
  OUTPUT_VARIABLE ENKRIPSI_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)

# The continuation lines of a Debian field (Debian Policy 5.1, 5.6.13): every line of TEXT after
# a line feed and one space, an empty line as ".".
function(enkripsi_debian_lines out text)
  string(REGEX REPLACE "\n+$" "" text "\n${text}")
  while(text MATCHES "\n\n")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
  endwhile()
  string(REPLACE "\n" "\n " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The copyright file in Debian's machine-readable form, its licence text taken from LICENSE:
# the holder from its first line, the rest as the field's continuation lines. Debian's notice
# also names the years, those of the history (the first commit's to the last one's).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "^Copyright ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE: no \"Copyright HOLDER\" line and empty line to begin with")
endif()
set(ENKRIPSI_COPYRIGHT_HOLDER ${CMAKE_MATCH_1})
enkripsi_debian_lines(ENKRIPSI_LICENCE_TEXT "${CMAKE_MATCH_2}")
execute_process(COMMAND date -u +%Y -d @${ENKRIPSI_DEBIAN_EPOCH} OUTPUT_VARIABLE last_year
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND git log --max-parents=0 --format=%cd --date=format-local:%Y
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE first_year
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
string(REGEX MATCH "[0-9]+$" first_year "${first_year}")
if(first_year AND first_year LESS last_year)
  set(ENKRIPSI_COPYRIGHT_YEARS ${first_year}-${last_year})
else()
  set(ENKRIPSI_COPYRIGHT_YEARS ${last_year})
endif()

# Each description: the synopsis, then the extended text (an empty line between paragraphs).
set(common_description
"enkripsi encrypts a text with ICE2 in 8-bit cipher feedback, keyed by the
SHA-512 digest of a configured key text, and returns it as Base64 text: the
same text under the same key text always gives the same output. It also shows
a skinned modal message box with the buttons Ya, Tidak and Cancel.

The key text has no built-in value. It comes from the first of these that is
set: the environment variable ENKRIPSI_KEY_TEXT; the file that the variable
ENKRIPSI_KEY_FILE names; a KeyText= line of enkripsi.ini beside the library
(the tool: beside itself); then a KeyText= line of
${CMAKE_INSTALL_FULL_SYSCONFDIR}/enkripsi/enkripsi.ini, the machine's configuration for every
host. No package installs that file: the administrator writes it, readable
only by the accounts that need it.")

set(runtime_description "text encryption and message box library
${common_description}

This package contains the shared library, libenkripsi.so.${PROJECT_VERSION_MAJOR}, with its two
entry points enkripsi and msgAll, and libenkripsi-text.so.${PROJECT_VERSION_MAJOR}, the C interface
of the texts for programs in any language with a C interface: it encrypts,
decrypts and re-keys texts and batches of them under key texts given, read
from a key file or from the usual sources.")
set(dev_description "text encryption and message box library - development files
${common_description}

This package contains what host programs are built with: the C header
enkripsi.h with the opt-in helpers of enkripsi_helpers.h, the Object Pascal
unit enkripsi.pas, the pkg-config file and the CMake package (imported target
enkripsi::enkripsi); and for the C interface of the texts the header
enkripsi/text.h, the pkg-config file enkripsi-text and the imported target
enkripsi::text.")
set(tool_description "command-line text encryption with the enkripsi cipher
${common_description}

This package contains the command-line tool enkripsi, with its manual page
and its bash and zsh completions: it encrypts and decrypts texts, lines and
whole files exactly as the library does, runs the cipher's self-tests and
shows the message box. The documentation is here too.")

# component: package, section, Multi-Arch (empty: none), dependencies beside those found from
# the binaries. Runtime and development files of two architectures install side by side: all
# their architecture-dependent files lie in the multiarch library folder, and the rest is the
# same bytes on every architecture.
set(runtime_fields ${runtime_package} libs same "")
set(dev_fields libenkripsi-dev libdevel same "${runtime_package} (= ${PROJECT_VERSION})")
set(tool_fields enkripsi utils "" "")
set(ENKRIPSI_DEBIAN_COMPONENTS runtime dev tool)

# The message box's X11 module: the library and the tool need no X11 library of their own and
# only recommend it, so a machine without a desktop installs neither.
if(TARGET enkripsi_dialog_x11)
  set(dialog_description "text encryption and message box library - X11 message box
${common_description}

This package contains the message box for X11 displays,
enkripsi-dialog-x11.so, in the library's private folder. The library's msgAll
and the tool's dialog command load it when a box is to be shown; without it
they show none, as without a display.")
  # The module answers to the library of its own build only (an ABI number checked at load),
  # so the two go in step.
  set(dialog_fields ${runtime_package}-dialog libs same "${runtime_package} (= ${PROJECT_VERSION})")
  list(APPEND ENKRIPSI_DEBIAN_COMPONENTS dialog)
endif()

# The PostgreSQL extension, for the server version whose headers it was built with; its files
# lie where Debian's server looks (/usr/lib/postgresql/15/lib, /usr/share/postgresql/15/extension).
if(TARGET enkripsi_postgresql)
  set(postgresql_description "enkripsi text encryption for PostgreSQL ${ENKRIPSI_PG_MAJOR}
enkripsi encrypts a text with ICE2 in 8-bit cipher feedback, keyed by the
SHA-512 digest of a key text, and returns it as Base64 text: the same text
under the same key text always gives the same output, the one the enkripsi
library and tool give.

This package contains the PostgreSQL ${ENKRIPSI_PG_MAJOR} extension enkripsi (CREATE EXTENSION
enkripsi): the SQL functions enkripsi_encrypt, enkripsi_decrypt and
enkripsi_rekey. Their key text comes from the key file that the setting
enkripsi.key_file names, which only a superuser may set; it never passes
through SQL.")
  set(postgresql_fields postgresql-${ENKRIPSI_PG_MAJOR}-enkripsi database ""
    postgresql-${ENKRIPSI_PG_MAJOR})
  list(APPEND ENKRIPSI_DEBIAN_COMPONENTS postgresql)
endif()

# The SQLite extension, in the multiarch library folder as Debian's other libsqlite3-mod-*
# packages put theirs: the loader finds it there by name, so ".load mod_enkripsi" needs no path.
if(TARGET enkripsi_sqlite)
  set(sqlite_description "enkripsi text encryption for SQLite
enkripsi encrypts a text with ICE2 in 8-bit cipher feedback, keyed by the
SHA-512 digest of a key text, and returns it as Base64 text: the same text
under the same key text always gives the same output, the one the enkripsi
library and tool give.

This package contains the SQLite loadable extension mod_enkripsi.so (in the
sqlite3 shell: .load mod_enkripsi): the SQL functions enkripsi_encrypt,
enkripsi_decrypt, enkripsi_encrypt_text, enkripsi_decrypt_text and
enkripsi_rekey. Their key text is an argument, or comes from the library's
usual sources; the old one of enkripsi_rekey from ENKRIPSI_OLD_KEY_TEXT or
ENKRIPSI_OLD_KEY_FILE.")
  # SQLite 3.31 is the first to know innocuous functions.
  set(sqlite_fields libsqlite3-mod-enkripsi libs same "libsqlite3-0 (>= 3.31)")
  list(APPEND ENKRIPSI_DEBIAN_COMPONENTS sqlite)
endif()

set(settings "# Made by cmake/packaging.cmake; read by cmake/debian/make_packages.cmake.\n")
function(enkripsi_debian_setting name value)
  set(settings "${settings}set(${name} [==[${value}]==])\n" PARENT_SCOPE)
endfunction()
enkripsi_debian_setting(BUILD_DIR ${PROJECT_BINARY_DIR})
enkripsi_debian_setting(WORK_DIR ${PROJECT_BINARY_DIR}/debian)
enkripsi_debian_setting(OUTPUT_DIR ${PROJECT_BINARY_DIR}/debs)
enkripsi_debian_setting(VERSION ${PROJECT_VERSION})
enkripsi_debian_setting(ARCH ${ENKRIPSI_DEBIAN_ARCH})
enkripsi_debian_setting(MAINTAINER ${ENKRIPSI_DEBIAN_MAINTAINER})
enkripsi_debian_setting(EPOCH ${ENKRIPSI_DEBIAN_EPOCH})
enkripsi_debian_setting(PREFIX ${CMAKE_INSTALL_PREFIX})
enkripsi_debian_setting(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc)
enkripsi_debian_setting(DPKG_DEB ${ENKRIPSI_DPKG_DEB})
enkripsi_debian_setting(DPKG_SHLIBDEPS ${ENKRIPSI_DPKG_SHLIBDEPS})
enkripsi_debian_setting(DPKG_GENSYMBOLS ${ENKRIPSI_DPKG_GENSYMBOLS})
enkripsi_debian_setting(STRIP ${CMAKE_STRIP})
enkripsi_debian_setting(COMPONENTS "${ENKRIPSI_DEBIAN_COMPONENTS}")

foreach(component IN LISTS ENKRIPSI_DEBIAN_COMPONENTS)
  list(GET ${component}_fields 0 package)
  list(GET ${component}_fields 1 section)
  list(GET ${component}_fields 2 multiarch)
  list(GET ${component}_fields 3 depends)
  # What every package carries in /usr/share/doc/PACKAGE: the copyright, and the changelog in
  # Debian's form (the project's own history is CHANGELOG.md, in the package enkripsi).
  set(docs ${PROJECT_BINARY_DIR}/debian-files/${package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${docs}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${docs}/changelog @ONLY)
  execute_process(COMMAND ${ENKRIPSI_GZIP} -9nc ${docs}/changelog OUTPUT_FILE ${docs}/changelog.gz
    COMMAND_ERROR_IS_FATAL ANY)
  enkripsi_debian_setting(${component}_PACKAGE ${package})
  enkripsi_debian_setting(${component}_SECTION ${section})
  enkripsi_debian_setting(${component}_MULTIARCH "${multiarch}")
  enkripsi_debian_setting(${component}_DEPENDS "${depends}")
  # The synopsis, then the extended description.
  string(REGEX MATCH "^[^\n]*" synopsis "${${component}_description}")
  string(LENGTH "${synopsis}\n" skip)
  string(SUBSTRING "${${component}_description}" ${skip} -1 extended)
  enkripsi_debian_lines(extended "${extended}")
  enkripsi_debian_setting(${component}_DESCRIPTION "${synopsis}${extended}")
  enkripsi_debian_setting(${component}_DOCS "${docs}/copyright;${docs}/changelog.gz")
endforeach()

# The runtime's control files: the ldconfig trigger, which refreshes the linker cache once
# dpkg is done; the shlibs and symbols files that give packages built against the library
# their dependency on it. The symbols are checked against the built library as it is packed.
set(shlibs ${PROJECT_BINARY_DIR}/debian-files/${runtime_package}.control/shlibs)
file(WRITE ${shlibs} "libenkripsi ${PROJECT_VERSION_MAJOR} ${runtime_package} (>= ${PROJECT_VERSION})\n")
if(TARGET enkripsi_text_api)
  file(APPEND ${shlibs}
    "libenkripsi-text ${PROJECT_VERSION_MAJOR} ${runtime_package} (>= ${PROJECT_VERSION})\n")
endif()
enkripsi_debian_setting(runtime_CONTROL "${CMAKE_CURRENT_LIST_DIR}/debian/triggers;${shlibs}")
enkripsi_debian_setting(runtime_SYMBOLS ${CMAKE_CURRENT_LIST_DIR}/debian/${runtime_package}.symbols)

# The SQLite extension lies in the loader's folder: the linker cache is refreshed as for a library.
if(TARGET enkripsi_sqlite)
  enkripsi_debian_setting(sqlite_CONTROL ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
endif()

# msgAll and the dialog command show a box only with the module.
if(TARGET enkripsi_dialog_x11)
  enkripsi_debian_setting(runtime_RECOMMENDS ${runtime_package}-dialog)
  enkripsi_debian_setting(tool_RECOMMENDS ${runtime_package}-dialog)
endif()

file(WRITE ${PROJECT_BINARY_DIR}/debian-settings.cmake "${settings}")
add_custom_target(debian_packages
  COMMAND ${CMAKE_COMMAND} -DSETTINGS=${PROJECT_BINARY_DIR}/debian-settings.cmake
    -P ${CMAKE_CURRENT_LIST_DIR}/debian/make_packages.cmake
  COMMENT "Debian packages into ${PROJECT_BINARY_DIR}/debs" VERBATIM)
add_dependencies(debian_packages enkripsi_library enkripsi_tool enkripsi_manual)
if(TARGET enkripsi_text_api)
  add_dependencies(debian_packages enkripsi_text_api)
endif()
if(TARGET enkripsi_dialog_x11)
  add_dependencies(debian_packages enkripsi_dialog_x11)
endif()
if(TARGET enkripsi_postgresql)
  add_dependencies(debian_packages enkripsi_postgresql)
endif()
if(TARGET enkripsi_sqlite)
  add_dependencies(debian_packages enkripsi_sqlite)
endif()
