# emberwood_add_fuzz(NAME target SOURCES ... LIBS ... [INCLUDES ...] [SEEDS dir] [RUNS n])
# One fuzz target: a function LLVMFuzzerTestOneInput over outside input.
#  - In a fuzz build (clang, -DEMBERWOOD_FUZZ=ON) it is a libFuzzer program with the address and
#    undefined-behaviour sanitizers (net/fuzz/README.md and game/fuzz/README.md: how to run it).
#  - In every other build with tests, the same sources make `<target>_short`, driven by a small mutator
#    of its own (cmake/FuzzShortRun.cpp), and CTest runs it for RUNS inputs from a fixed seed: a short
#    fuzz run of every target in the suite, on any compiler.
#
# -fno-sanitize=function: with -fsanitize=undefined, Debian 12's clang 14 emits the function-type check's
# data for some inline functions across sections and fails with "Cannot represent a difference across
# sections" (the game library's creature code); the other checks stay on.
set(EMBERWOOD_FUZZ_LIB_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function)
set(EMBERWOOD_FUZZ_EXE_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize=function)

function(emberwood_add_fuzz)
  cmake_parse_arguments(F "" "NAME;SEEDS;RUNS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 2000)
  endif()
  if(EMBERWOOD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
    target_compile_options(${F_NAME} PRIVATE ${EMBERWOOD_FUZZ_EXE_FLAGS})
    target_link_options(${F_NAME} PRIVATE ${EMBERWOOD_FUZZ_EXE_FLAGS})
  elseif(EMBERWOOD_TESTS)
    add_executable(${F_NAME}_short ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/FuzzShortRun.cpp)
    target_link_libraries(${F_NAME}_short PRIVATE ${F_LIBS})
    target_include_directories(${F_NAME}_short PRIVATE ${F_INCLUDES})
    add_test(NAME ${F_NAME}_short COMMAND ${F_NAME}_short -runs=${F_RUNS} -seed=1 -max_len=4096 ${F_SEEDS})
    set_tests_properties(${F_NAME}_short PROPERTIES TIMEOUT 120)
  endif()
endfunction()
