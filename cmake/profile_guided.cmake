# SPDX-License-Identifier: MIT
# Profile-guided optimisation of the program in g++'s optimised builds, for
# packagers and the benchmarks: -DPIOTEST_PGO=ON. A second build tree inside this one (pgo-training) builds the program with
# g++'s profiling counters, runs one scripted console session with it
# (cmake/profile_training.cmake) and leaves the counts in pgo-profile; this
# build then compiles the program's code with those counts, which lay out
# the per-command path for the commands operators actually send. Both trees
# compile the same sources with the same compiler, build type and flags
# (those of the build type included), so each object finds its own counts
# by its path below its build tree.
#
# The training tree is rebuilt (incrementally) on every build; the session
# runs again, and this tree's objects compile again, only when its program
# has changed, so an edit of the program's code costs two builds of all of
# it: off by default. A training run that fails warns, and the program is
# built unguided. The sanitized build and cross builds never use it.
option(PIOTEST_PGO "Optimise the program with a profile of a training session"
       OFF)
# Set by the outer build when it configures the training tree: the folder
# the counts go to. Not an internal entry: that would be set back to empty
# whenever an edited CMake file configures the training tree again, and the
# program would then be built unguided.
set(PIOTEST_PGO_GENERATE "" CACHE PATH
    "Profile counts folder of a training build")
mark_as_advanced(PIOTEST_PGO_GENERATE)

set(piotest_pgo_targets piotest piotest_core piotest_platform_host piotest_drivers
    piotest_platform_shared)

if(PIOTEST_PGO_GENERATE)
  foreach(target IN LISTS piotest_pgo_targets)
    target_compile_options(${target} PRIVATE
      -fprofile-generate=${PIOTEST_PGO_GENERATE}
      -fprofile-prefix-path=${PROJECT_BINARY_DIR})
  endforeach()
  # The program ends through _exit, which writes no counts; the wrapper
  # writes them first.
  target_sources(piotest PRIVATE
                 ${PROJECT_SOURCE_DIR}/cmake/profile_counts_exit.cpp)
  target_link_options(piotest PRIVATE -fprofile-generate
                      LINKER:--wrap=_exit)
  return()
endif()

string(TOUPPER "${CMAKE_BUILD_TYPE}" piotest_pgo_config)
set(piotest_pgo_reason "")
if(NOT PIOTEST_PGO)
  set(piotest_pgo_reason "PIOTEST_PGO is OFF")
elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR
       CMAKE_CXX_COMPILER_VERSION VERSION_LESS 11)
  set(piotest_pgo_reason "it needs g++ 11 or later")
elseif(CMAKE_CROSSCOMPILING OR CMAKE_CONFIGURATION_TYPES)
  set(piotest_pgo_reason "the build cannot run its training session")
elseif(NOT piotest_pgo_config MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
  set(piotest_pgo_reason "the build is not optimised")
elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize|--coverage|-fprofile")
  set(piotest_pgo_reason "the build is instrumented already")
endif()
if(piotest_pgo_reason)
  if(PIOTEST_PGO)
    message(STATUS "piotest: profile-guided optimisation off: "
                   "${piotest_pgo_reason}")
  endif()
  return()
endif()

set(piotest_pgo_tree ${PROJECT_BINARY_DIR}/pgo-training)
set(piotest_pgo_counts ${PROJECT_BINARY_DIR}/pgo-profile)
set(piotest_pgo_stamp ${PROJECT_BINARY_DIR}/pgo-profile.stamp)
cmake_host_system_information(RESULT piotest_pgo_cores
                              QUERY NUMBER_OF_LOGICAL_CORES)
add_custom_target(piotest_profile
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DTREE=${piotest_pgo_tree}
    -DCOUNTS=${piotest_pgo_counts}
    -DSTAMP=${piotest_pgo_stamp}
    -DGENERATOR=${CMAKE_GENERATOR}
    -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
    -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
    "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
    "-DCXX_FLAGS_CONFIG=${CMAKE_CXX_FLAGS_${piotest_pgo_config}}"
    "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
    "-DEXE_LINKER_FLAGS_CONFIG=${CMAKE_EXE_LINKER_FLAGS_${piotest_pgo_config}}"
    "-DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
    -DHARDENING=${PIOTEST_HARDENING}
    -DIPO=${PIOTEST_IPO}
    -DCORES=${piotest_pgo_cores}
    -P ${PROJECT_SOURCE_DIR}/cmake/profile_training.cmake
  BYPRODUCTS ${piotest_pgo_stamp}
  COMMENT "Training session for profile-guided optimisation"
  VERBATIM)

foreach(target IN LISTS piotest_pgo_targets)
  add_dependencies(${target} piotest_profile)
  # Code that the session never reaches (the real-port drivers, --help)
  # has no counts, and is compiled as rarely run. Counts that no longer
  # match a function (a file saved while the build runs) leave that
  # function unguided, with a warning, rather than failing the build; with
  # no counts at all (a failed training run) the whole program is.
  target_compile_options(${target} PRIVATE
    -fprofile-use=${piotest_pgo_counts}
    -fprofile-prefix-path=${PROJECT_BINARY_DIR}
    -Wno-missing-profile -Wno-error=coverage-mismatch)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")
  set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND
               PROPERTY OBJECT_DEPENDS ${piotest_pgo_stamp})
endforeach()
message(STATUS "piotest: profile-guided optimisation on")
