# The layer check on small trees of its own: a tree that keeps the layers passes, and in one that breaks them
# every offending include is named (however it is spaced) while the allowed ones are not.
# Run: cmake -DCHECK=<cmake/CheckLayers.cmake> -DWORK_DIR=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.25)

function(write_tree root)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/platform/P.h" "#pragma once\n#include <cstdint>\n")
  file(WRITE "${root}/engine/E.cpp" "#include \"engine/E.h\"\n#include \"platform/P.h\"\n")
  file(WRITE "${root}/world/W.cpp" "#include \"world/W.h\"\n#include \"engine/E.h\"\n// #include \"game/G.h\"\n")
  file(WRITE "${root}/game/G.cpp" "#include \"world/W.h\"\n#include \"platform/P.h\"\n")
  file(WRITE "${root}/tools/T.cpp" "#include \"engine/E.h\"\n#include \"other/Lib.h\"\n")
endfunction()

function(run_check root expect_fail)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${root} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}" PARENT_SCOPE)
  if(expect_fail AND result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree against the layers:\n${out}${err}")
  elseif(NOT expect_fail AND NOT result EQUAL 0)
    message(FATAL_ERROR "the check refused a layered tree:\n${out}${err}")
  endif()
endfunction()

set(root "${WORK_DIR}/layers")
write_tree("${root}")
run_check("${root}" FALSE)

# Upward includes in every lower layer, and tools reaching into the world.
file(APPEND "${root}/world/W.cpp" "  #  include \"game/MyEngine.h\"\n")
file(WRITE "${root}/world/sub/Deep.h" "#pragma once\n#include \"tests/support/X.h\"\n")
file(APPEND "${root}/engine/E.cpp" "#include \"world/GameWorld.h\"\n")
file(WRITE "${root}/platform/gl/Q.cpp" "#include \"engine/Renderer.h\"\n")
file(APPEND "${root}/tools/T.cpp" "#include \"game/Mission.h\"\n")
run_check("${root}" TRUE)
foreach(expected "world/W.cpp includes \"game/MyEngine.h\"" "world/sub/Deep.h includes \"tests/support/X.h\""
                 "engine/E.cpp includes \"world/GameWorld.h\"" "platform/gl/Q.cpp includes \"engine/Renderer.h\""
                 "tools/T.cpp includes \"game/Mission.h\"")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not named: ${expected}\n${output}")
  endif()
endforeach()
foreach(allowed "\"platform/P.h\"" "\"engine/E.h\"" "\"world/W.h\"" "other/Lib.h" "game/G.h")
  string(FIND "${output}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "an allowed include was named: ${allowed}\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE "${root}")
message(STATUS "the layer check passes a layered tree and names every upward include")
