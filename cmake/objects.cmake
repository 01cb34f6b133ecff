# SPDX-License-Identifier: MIT
# The project's libraries are object libraries, each compiled once for
# every program of the build: a program that names one links every object
# of it, as if the sources were its own. So no link depends on which members
# a linker picks from an archive, nor on their order: the core calls
# whichever implementation of platform/os2.h the program names, a
# dependency no library can state, and with a packager's link-time
# optimisation (-flto -ffat-lto-objects) Debian 13's linker searched
# archives again after the optimisation and took members' plain code whose
# calls no longer resolved. An object library's objects go only into the
# programs that name it themselves, never through another library, so a
# program names every library it is built from.
#
# Each folder lists its sources once, relative to itself, in its
# sources.cmake (a folder of tests in its CMakeLists.txt):
#   piotest_objects(LIBRARY SOURCE...)
# adds them to LIBRARY, which the first list makes, with the top of the
# source tree on its include path.
function(piotest_objects library)
  if(NOT TARGET ${library})
    cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH root)
    add_library(${library} OBJECT)
    target_include_directories(${library} PUBLIC ${root})
  endif()
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  target_sources(${library} PRIVATE ${ARGN})
endfunction()
