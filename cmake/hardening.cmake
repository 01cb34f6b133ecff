# SPDX-License-Identifier: MIT
# The hardening that Debian's build flags give its packages, for the
# optimized builds (Release, RelWithDebInfo, MinSizeRel), so that the
# installed program and the Debian package carry it:
#   -fstack-protector-strong      canaries in functions with local arrays
#   -D_FORTIFY_SOURCE=3 (or 2)    checked string and memory functions
#   -fstack-clash-protection      stack probes for large frames
#   -fcf-protection               control-flow guards (x86)
#   -Wl,-z,relro -Wl,-z,now       read-only relocations, bound at load
# Debug builds leave it out: _FORTIFY_SOURCE needs the optimizer. The
# sanitized build turns it off (PIOTEST_HARDENING=OFF), since the sanitizers
# check the same things more strictly; the fuzz build is a project of its
# own and does not read this file.
#
# A packager's flags come first: a Debian package build (build type None,
# with dpkg-buildflags' CXXFLAGS and LDFLAGS) is hardened here too, but each
# option those flags already set (a stack protector, a _FORTIFY_SOURCE
# level, relro, now) is theirs alone; this file adds only what they leave
# out, such as the stack-clash and control-flow protection that Debian 12's
# dpkg-buildflags does not give.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

option(PIOTEST_HARDENING
       "Harden the optimized builds as Debian's build flags do" ON)
if(NOT PIOTEST_HARDENING)
  return()
endif()

set(piotest_given_flags "${CMAKE_CXX_FLAGS}")
set(piotest_given_link_flags "${CMAKE_EXE_LINKER_FLAGS}")
set(piotest_hardening_compile "")
if(NOT piotest_given_flags MATCHES "-f(no-)?stack-protector")
  list(APPEND piotest_hardening_compile -fstack-protector-strong)
endif()
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
  if(piotest_given_flags MATCHES "${flag}")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "piotest_has${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    list(APPEND piotest_hardening_compile ${flag})
  endif()
endforeach()

# Level 3 also checks sizes known only at run time; the C library decides
# whether this compiler can have it, so ask it.
set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
check_cxx_source_compiles(
  [=[
#include <cstring>
#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
#error no level 3
#endif
int main() { return 0; }
]=]
  piotest_has_fortify_3)
unset(CMAKE_REQUIRED_FLAGS)
if(piotest_has_fortify_3)
  set(piotest_fortify_level 3)
else()
  set(piotest_fortify_level 2)
endif()
# A compiler may define its own level; this one replaces it.
if(NOT piotest_given_flags MATCHES "_FORTIFY_SOURCE")
  list(APPEND piotest_hardening_compile -U_FORTIFY_SOURCE
       -D_FORTIFY_SOURCE=${piotest_fortify_level})
endif()
set(piotest_hardening_link "")
foreach(keyword IN ITEMS relro now)
  if(NOT piotest_given_link_flags MATCHES "-z,${keyword}")
    list(APPEND piotest_hardening_link LINKER:-z,${keyword})
  endif()
endforeach()

# The build type None takes its optimisation from the given flags alone.
set(piotest_optimized "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
if(piotest_given_flags MATCHES "(^| )-O([1-3sz]|fast)?( |$)")
  set(piotest_optimized "$<CONFIG:Release,RelWithDebInfo,MinSizeRel,None>")
endif()
add_compile_options("$<${piotest_optimized}:${piotest_hardening_compile}>")
add_link_options("$<${piotest_optimized}:${piotest_hardening_link}>")
