# Without a display: the game program, started in a folder with a data set, ends with a failure (after its
# message box, written to stderr here), and scripts/play's display check says what the game needs and how to
# run it anyway and fails, also when DISPLAY names a server that does not answer or Wayland has no XWayland.
# Run: cmake -DPROGRAM=<brumwick> -DCHECK=<scripts/check-display> -DWORK_DIR=<scratch folder>
#          -P WithoutDisplayTest.cmake
cmake_minimum_required(VERSION 3.25)

set(no_display --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER)

# The program: a folder with a data set (a TEXTURES folder is enough to get past the data check).
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/TEXTURES")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${no_display} BRUMWICK_MESSAGE_BOXES=stderr ALSOFT_DRIVERS=null
                        "${PROGRAM}"
                WORKING_DIRECTORY "${WORK_DIR}" TIMEOUT 60
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the program ended with 0 without a display:\n${out}${err}")
endif()
string(FIND "${err}" "3D Umgebung konnte nicht initialisiert werden!" box)
if(box EQUAL -1)
  message(FATAL_ERROR "the program did not show the failed start's box (result ${result}):\n${out}${err}")
endif()

# scripts/play's display check, in each case without a display.
function(expect_refused what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${no_display} ${ARGN} "${CHECK}"
                  TIMEOUT 60 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    message(FATAL_ERROR "the display check passed ${what}:\n${out}${err}")
  endif()
  foreach(said "needs a desktop session" "an X display (under Wayland through XWayland)"
               "xvfb-run -a scripts/play" ${EXPECT})
    string(FIND "${err}" "${said}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the display check ${what} did not say \"${said}\":\n${out}${err}")
    endif()
  endforeach()
endfunction()

set(EXPECT "DISPLAY is not set")
expect_refused("without DISPLAY")
set(EXPECT "has no XWayland")
expect_refused("in a Wayland session without XWayland" WAYLAND_DISPLAY=wayland-0)
set(EXPECT "no X server answers there")
expect_refused("with a DISPLAY no server answers at" DISPLAY=:979)
