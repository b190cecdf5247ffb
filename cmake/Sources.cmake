# Libraries are made from the sources found in their folder (and its backend subfolders), so adding a file
# needs no edit here. Main programs (Main.cpp, MakeData.cpp) are left out of the libraries.
function(brumwick_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.c")
  list(FILTER sources EXCLUDE REGEX "/(Main|MakeData)\\.cpp$")
  if(NOT sources)
    # A folder without sources yet still gives a (empty) static library, so targets can link it.
    set(empty "${CMAKE_BINARY_DIR}/empty/${name}.cpp")
    file(WRITE "${empty}" "// ${name} has no sources yet.\n")
    set(sources "${empty}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  brumwick_warnings(${name})
endfunction()
