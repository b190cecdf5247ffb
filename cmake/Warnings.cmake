# Compiler warnings for every target of ours: -Wall -Wextra everywhere, -Werror when CI is set (not in the
# clang fuzz build, whose warnings the g++ build does not check). The fuzz build's sanitizers go on every
# target too; UB stops the run at once so that the fuzzer keeps the input (the vptr checks are left out: they
# add half again to the build time, which CI pays on every run). A target with the property BRUMWICK_FUZZ_PLAIN
# (the data builder and the seed writers: they make the inputs and are not fuzzed) is built without them, which
# takes a third off the cold build and makes the seeds quicker.
function(brumwick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT BRUMWICK_FUZZ)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(BRUMWICK_FUZZ)
    set(instrumented "$<NOT:$<BOOL:$<TARGET_PROPERTY:BRUMWICK_FUZZ_PLAIN>>>")
    target_compile_options(${target} PRIVATE
                           "$<${instrumented}:-fsanitize=fuzzer-no-link,address,undefined;-fno-sanitize=vptr>"
                           "$<${instrumented}:-fno-sanitize-recover=undefined;-fno-omit-frame-pointer>")
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(BRUMWICK_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                           -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    # Every program keeps the shared libraries it loads until it ends, for the leak check at its end
    # (platform/SanitizerHooks.cpp): the hooks are linked in and their dlclose is exported, so that the
    # libraries loaded at run time (the GL driver) call it too.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE "LINKER:--undefined=brumwick_sanitizer_hooks"
                          "LINKER:--export-dynamic-symbol=dlclose")
    endif()
  endif()
endfunction()
