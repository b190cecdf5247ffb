# A machine set up only to play (scripts/play installs no GoogleTest): the tree still configures, with the game
# and the data builder to build (the play_programs target) and the tests left out, saying so.
# Run: cmake -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator>
#          -P ConfigureForPlayTest.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
                TIMEOUT 300 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the tree does not configure without GoogleTest (${result}):\n${out}${err}")
endif()
string(FIND "${err}" "the tests are not built" said)
if(said EQUAL -1)
  message(FATAL_ERROR "the configuration does not say that the tests are left out:\n${out}${err}")
endif()

# The targets as the build file names them (scripts/setup looks for them the same way).
set(targets "")
foreach(build_file build.ninja Makefile)
  if(EXISTS "${WORK_DIR}/${build_file}")
    file(READ "${WORK_DIR}/${build_file}" targets)
  endif()
endforeach()
foreach(wanted play_programs brumwick makedata)
  string(REGEX MATCH "(^|\n)(build )?${wanted}:" found "${targets}")
  if(NOT found)
    message(FATAL_ERROR "no target ${wanted} in the build without GoogleTest")
  endif()
endforeach()
string(REGEX MATCH "(^|\n)(build )?MakeDataTests:" found "${targets}")
if(found)
  message(FATAL_ERROR "a test program is built without GoogleTest")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
