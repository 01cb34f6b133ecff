# SPDX-License-Identifier: MIT
# Installs piotest as a command-line tool and packages it for Debian:
#   cmake --install BUILD --prefix PREFIX   gives PREFIX/bin/piotest and
#                                           PREFIX/share/man/man1/piotest.1
#   cpack -G DEB   (in BUILD)               gives piotest_VERSION_ARCH.deb
include(GNUInstallDirs)

install(TARGETS piotest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/piotest.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(PIOTEST_PACKAGE_MAINTAINER "piotest developers <piotest@example.org>"
    CACHE STRING "Maintainer field of the Debian package (Name <address>)")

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
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PIOTEST_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends is computed from the libraries the staged binary loads.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Runs in the staging tree after CPack's install, before the package is
# built. It compresses the manual page the way Debian ships them, and, where
# dpkg-dev's dpkg-shlibdeps is missing, says so and derives Depends from the
# binary's NEEDED entries and the packages that own those libraries instead
# (without the version bounds that dpkg-shlibdeps would add).
set(piotest_staging_script ${PROJECT_BINARY_DIR}/cpack/prepare-staging.cmake)
set(piotest_library_architecture "${CMAKE_LIBRARY_ARCHITECTURE}")
file(
  CONFIGURE
  OUTPUT ${piotest_staging_script}
  CONTENT
    [==[
set(staged "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

file(GLOB_RECURSE pages "${staged}/@CMAKE_INSTALL_MANDIR@/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()

if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  find_program(dpkg_shlibdeps dpkg-shlibdeps)
  if(NOT dpkg_shlibdeps)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    find_program(readelf readelf)
    if(NOT readelf)
      message(FATAL_ERROR "Neither dpkg-shlibdeps (package dpkg-dev) nor "
                          "readelf (binutils) is installed: cannot tell what "
                          "the package depends on.")
    endif()
    set(program "${staged}/@CMAKE_INSTALL_BINDIR@/piotest")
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
