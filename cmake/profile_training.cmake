# SPDX-License-Identifier: MIT
# The training session of profile-guided optimisation (profile_guided.cmake),
# run with cmake -P: brings the training tree's program up to date and,
# when it has changed, runs a session with it and touches STAMP, which the
# objects of the optimised build depend on. When any step fails, it warns,
# leaves no counts, so that the program is built unguided, and tries again
# at the next build.
foreach(name SOURCE_DIR TREE COUNTS STAMP GENERATOR BUILD_TYPE CORES)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "profile_training.cmake: ${name} is not set")
  endif()
endforeach()

# The outer build's make would hand its job slots to the inner one only
# through a recursive rule; the inner one runs with as many jobs as the
# outer make was given (-jN in MAKEFLAGS; a bare -j: one per core; none:
# one), else with CMAKE_BUILD_PARALLEL_LEVEL, else with one per core.
set(jobs ${CORES})
if(DEFINED ENV{MAKEFLAGS})
  set(jobs 1)
  if("$ENV{MAKEFLAGS}" MATCHES "(^| )-j *([0-9]+)")
    set(jobs ${CMAKE_MATCH_2})
  elseif("$ENV{MAKEFLAGS}" MATCHES "(^| )-j( |$)")
    set(jobs ${CORES})
  endif()
elseif(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
endif()
# Without counts the optimised build compiles the program unguided; its
# objects compile again only at the first failure, not at each one after.
set(failed_mark ${STAMP}.failed)
function(build_unguided reason)
  message(WARNING "profile training: ${reason}; the program is built "
                  "without profile guidance")
  if(NOT EXISTS ${failed_mark})
    file(REMOVE_RECURSE ${COUNTS})
    file(TOUCH ${failed_mark} ${STAMP})
  endif()
endfunction()

set(clean_env ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS
              --unset=MAKELEVEL)

string(TOUPPER "${BUILD_TYPE}" config)
set(settings
  -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
  -DCMAKE_CXX_FLAGS_${config}=${CXX_FLAGS_CONFIG}
  -DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}
  -DCMAKE_EXE_LINKER_FLAGS_${config}=${EXE_LINKER_FLAGS_CONFIG}
  -DPIOTEST_HARDENING=${HARDENING}
  -DPIOTEST_IPO=${IPO}
  -DPIOTEST_TESTS=OFF
  -DPIOTEST_WERROR=OFF
  -DPIOTEST_PGO=OFF
  -DPIOTEST_PGO_GENERATE=${COUNTS})
if(MAKE_PROGRAM)
  list(APPEND settings -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
if(TOOLCHAIN_FILE)
  list(APPEND settings -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()

# Configured again only when the outer build's settings have changed, and
# afresh, since a cache keeps the generator and compiler it was made with.
set(settings_file ${TREE}/training-settings.txt)
string(REPLACE ";" "\n" settings_text "${settings}")
set(recorded "")
if(EXISTS ${settings_file} AND EXISTS ${TREE}/CMakeCache.txt)
  file(READ ${settings_file} recorded)
endif()
if(NOT recorded STREQUAL settings_text)
  file(REMOVE_RECURSE ${TREE}/CMakeCache.txt ${TREE}/CMakeFiles)
  execute_process(
    COMMAND ${clean_env} ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${TREE}
            ${settings}
    OUTPUT_QUIET
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    build_unguided("configuring ${TREE} failed")
    return()
  endif()
  file(WRITE ${settings_file} "${settings_text}")
endif()

execute_process(
  COMMAND ${clean_env} ${CMAKE_COMMAND} --build ${TREE} --target piotest
          --parallel ${jobs}
  OUTPUT_VARIABLE build_output
  ERROR_VARIABLE build_output
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message("${build_output}")
  build_unguided("building the training program failed")
  return()
endif()

set(program ${TREE}/piotest)
if(EXISTS ${STAMP} AND NOT EXISTS ${failed_mark} AND
   NOT ${program} IS_NEWER_THAN ${STAMP})
  return()
endif()

# A session as an operator's command file gives it: reads and both writes
# in turn, with the odd blank line and unknown command, then the quit.
string(REPEAT "r\n1\n0\n" 2000 commands)
string(REPEAT "r\n\nx\n0\n1\n" 100 mixed)
set(session ${TREE}/training-session.txt)
file(WRITE ${session} "${commands}${mixed}q\n")

# Counts from an earlier program would not match this one. The session
# runs with an empty environment: the program's start-up reads it, so the
# counts, and so the optimised program, would otherwise depend on whoever
# builds it (and PIOPORT_* settings or GCOV_PREFIX would change the session
# itself).
file(REMOVE_RECURSE ${COUNTS})
execute_process(
  COMMAND env -i ${program}
  INPUT_FILE ${session}
  OUTPUT_FILE ${TREE}/training-output.txt
  RESULT_VARIABLE rc)
file(GLOB counts ${COUNTS}/*.gcda)
if(NOT rc EQUAL 0 OR NOT counts)
  build_unguided("the session ended with ${rc} and left no counts")
  return()
endif()
file(REMOVE ${failed_mark})
file(TOUCH ${STAMP})
