# Compiler warnings for every target of ours: -Wall -Wextra everywhere, -Werror when CI is set (not in the
# clang fuzz build, whose warnings the g++ build does not check). The fuzz build's sanitizers go on every
# target too; UB stops the run at once so that the fuzzer keeps the input (the vptr checks are left out: they
# add half again to the build time, which CI pays on every run).
function(brumwick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT BRUMWICK_FUZZ)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(BRUMWICK_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                                             -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(BRUMWICK_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                           -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
