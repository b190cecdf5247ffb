# Compiler warnings for every target of ours: -Wall -Wextra everywhere, -Werror when CI is set.
function(brumwick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "")
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(BRUMWICK_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                           -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
