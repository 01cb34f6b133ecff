# SPDX-License-Identifier: MIT
# Installs piotest as a command-line tool and packages it for Debian:
#   cmake --install BUILD --prefix PREFIX   gives PREFIX/bin/piotest and
#                                           PREFIX/share/man/man1/piotest.1
#   cmake --build BUILD --target piotest && (cd BUILD && cpack -G DEB)
#                                           gives piotest_VERSION-REV_ARCH.deb
# Installing and packaging do not build the whole tree first (only what the
# package holds is needed), so the program is built by its own target.
include(GNUInstallDirs)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS piotest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/piotest.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The page's footer shows the version that piotest --version prints; a new
# project version must be written there too.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/piotest.1 piotest_page_title
     REGEX "^\\.TH ")
if(NOT piotest_page_title MATCHES "\"piotest ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "doc/piotest.1: the .TH line must name \"piotest "
                      "${PROJECT_VERSION}\", the project's version: "
                      "${piotest_page_title}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/doc/piotest.1)

set(PIOTEST_PACKAGE_MAINTAINER
    "The piotest developers <developers@piotest.org>"
    CACHE STRING "Maintainer field of the Debian package (Name <address>)")
# The packaging's own revision of the project's version; doc/changelog.Debian
# names the two together in its newest entry.
set(PIOTEST_DEBIAN_REVISION 1 CACHE STRING
    "Debian revision of the package's version")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME piotest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PIOTEST_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "printer-port driver test console")
# Lines of the long description, wrapped for the package tools' display.
string(
  JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "piotest opens the printer-port driver's device PIOPORT$, prints a menu"
  "and takes one command per line from the terminal, a command file or a"
  "pipe: read the port's status register, drive the eight data lines high"
  "or low, or quit. Every result is echoed."
  "By default the device is an emulated port inside the process, so"
  "piotest runs without hardware; PIOPORT_DRIVER=ppdev selects the"
  "machine's parallel port through the Linux ppdev interface.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME piotest)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PIOTEST_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PIOTEST_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends is computed by the staging script below rather than by CPack,
# whose own computation needs the file program besides dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

# Runs in the staging tree after CPack's install, before the package is
# built. It adds usr/share/doc/piotest: the copyright file in Debian's
# machine-readable form, made from LICENSE, and the project's and the
# packaging's changelogs. It compresses the manual page and the changelogs
# the way Debian ships them. It sets Depends from what dpkg-shlibdeps
# (dpkg-dev) says the program needs; where that is missing, it says so and
# derives Depends from the binary's NEEDED entries and the packages that own
# those libraries instead (without the version bounds that dpkg-shlibdeps
# would add).
set(piotest_staging_script ${PROJECT_BINARY_DIR}/cpack/prepare-staging.cmake)
set(piotest_source_dir "${PROJECT_SOURCE_DIR}")
set(piotest_library_architecture "${CMAKE_LIBRARY_ARCHITECTURE}")
file(
  CONFIGURE
  OUTPUT ${piotest_staging_script}
  CONTENT
    [==[
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(program "${staged}/@CMAKE_INSTALL_BINDIR@/piotest")
set(docs "${staged}/@CMAKE_INSTALL_DATAROOTDIR@/doc/piotest")

# The licence text after its copyright line, each line indented by one
# blank and an empty line written as " .", as the format asks.
file(STRINGS "@piotest_source_dir@/LICENSE" licence)
set(notice "")
set(text "")
foreach(line IN LISTS licence)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(notice "${CMAKE_MATCH_1}")
  elseif(NOT notice STREQUAL "")
    if(line STREQUAL "")
      string(APPEND text " .\n")
    else()
      string(APPEND text " ${line}\n")
    endif()
  endif()
endforeach()
if(notice STREQUAL "")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) ...\"")
endif()
string(REGEX REPLACE "^ \\.\n" "" text "${text}")
file(WRITE "${docs}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: piotest\n"
  "\n"
  "Files: *\n"
  "Copyright: ${notice}\n"
  "License: Expat\n"
  "${text}")
file(COPY_FILE "@piotest_source_dir@/doc/changelog" "${docs}/changelog")
file(COPY_FILE "@piotest_source_dir@/doc/changelog.Debian"
     "${docs}/changelog.Debian")
file(CHMOD "${docs}/copyright" "${docs}/changelog" "${docs}/changelog.Debian"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The one lintian tag that does not apply to a package made by the project
# itself; doc/lintian-overrides says why.
set(overrides "${staged}/@CMAKE_INSTALL_DATAROOTDIR@/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "@piotest_source_dir@/doc/lintian-overrides"
     "${overrides}/piotest")
file(CHMOD "${overrides}/piotest"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# CPack strips the debugging information; the compiler's notes go too, as
# Debian's own packages leave them out.
execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment "${program}"
                COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE pages "${staged}/@CMAKE_INSTALL_MANDIR@/*.[1-9]")
foreach(page IN LISTS pages ITEMS "${docs}/changelog"
                                   "${docs}/changelog.Debian")
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()

if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(dpkg_shlibdeps dpkg-shlibdeps)
  if(dpkg_shlibdeps)
    # It reads the package's debian/control; an empty one will do.
    set(work "${CPACK_TEMPORARY_DIRECTORY}/../shlibdeps")
    file(MAKE_DIRECTORY "${work}/debian")
    file(TOUCH "${work}/debian/control")
    execute_process(
      COMMAND "${dpkg_shlibdeps}" -O -e "${program}"
      WORKING_DIRECTORY "${work}"
      OUTPUT_VARIABLE substitution COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${work}")
    string(REGEX REPLACE "^shlibs:Depends=([^\n]*).*$" "\\1"
                         CPACK_DEBIAN_PACKAGE_DEPENDS "${substitution}")
  else()
    find_program(readelf readelf)
    if(NOT readelf)
      message(FATAL_ERROR "Neither dpkg-shlibdeps (package dpkg-dev) nor "
                          "readelf (binutils) is installed: cannot tell what "
                          "the package depends on.")
    endif()
    execute_process(
      COMMAND "${readelf}" --dynamic --wide "${program}"
      OUTPUT_VARIABLE dynamic_section COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed
                 "${dynamic_section}")
    set(owners "")
    foreach(entry IN LISTS needed)
      string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" soname "${entry}")
      execute_process(COMMAND dpkg-query --search "*/${soname}"
                      OUTPUT_VARIABLE matches)
      # Lines read "package[:arch]: path"; only the library in the native
      # architecture's directory counts.
      string(REPLACE "\n" ";" matches "${matches}")
      set(owner "")
      foreach(line IN LISTS matches)
        string(FIND "${line}" ": /" separator)
        if(separator LESS 0)
          continue()
        endif()
        string(SUBSTRING "${line}" 0 ${separator} package)
        math(EXPR path_start "${separator} + 2")
        string(SUBSTRING "${line}" ${path_start} -1 path)
        string(REGEX REPLACE ":.*" "" package "${package}")
        foreach(dir IN ITEMS /lib /usr/lib)
          if(path STREQUAL "${dir}/@piotest_library_architecture@/${soname}")
            set(owner "${package}")
          endif()
        endforeach()
      endforeach()
      if(owner STREQUAL "")
        message(FATAL_ERROR "No installed package owns ${soname}, which "
                            "piotest loads.")
      endif()
      list(APPEND owners "${owner}")
    endforeach()
    list(REMOVE_DUPLICATES owners)
    list(JOIN owners ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
    message(WARNING "dpkg-shlibdeps (package dpkg-dev) is not installed; "
                    "Depends is taken from the libraries piotest loads, "
                    "without version bounds: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
  endif()
endif()
]==]
  @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${piotest_staging_script})

include(CPack)
