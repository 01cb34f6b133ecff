# SPDX-License-Identifier: MIT
# Installs piotest as a command-line tool:
#   cmake --install BUILD --prefix PREFIX   gives PREFIX/bin/piotest and
#                                           PREFIX/share/man/man1/piotest.1
# Installing does not build the whole tree first (only the program and its
# page are installed), so the program is built by its own target. The
# Debian package (debian/) installs through these same rules.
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
