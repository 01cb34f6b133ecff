# SPDX-License-Identifier: MIT
# How the project's static libraries are linked, into a program and into
# each other: whole, every member of each, so that the link never depends on
# which members the linker picks, nor on their order on the line.
#
# Picking members is not safe here. The core calls whichever implementation
# of platform/os2.h the program chose, a dependency no library can name.
# And with link-time optimisation in the objects (a packager's -flto with
# -ffat-lto-objects), the linker searches the archives again after the
# optimisation, for references from the shared C++ library too, and may
# then take a member's plain code, whose calls into members that the
# optimisation has already merged away no longer resolve (g++ 14 with
# binutils 2.44). Taken whole, every member is in the optimisation from the
# start. A library that another needs is linked the same way wherever it
# appears, as CMake requires.
#
#   piotest_link_whole(TARGET PUBLIC|PRIVATE LIBRARY...)
function(piotest_link_whole target scope)
  list(JOIN ARGN "," libraries)
  target_link_libraries(${target} ${scope}
                        "$<LINK_LIBRARY:WHOLE_ARCHIVE,${libraries}>")
endfunction()
