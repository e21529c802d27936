# The fuzz build (preset "fuzz"): libFuzzer's coverage, AddressSanitizer and UBSan on all of our
# code. Any UBSan finding stops the run, so a fuzzer reports it as a crash with its input.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "STILLWICK_BUILD_FUZZERS needs clang (cmake --preset fuzz)")
endif()
# clang 14's function check trips over the coroutine code, so it stays off.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
