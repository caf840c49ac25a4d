# Fails when clang-tidy (the repository's .clang-tidy) finds anything in a C++
# file that the build compiles under src/, tunnel/, tools/, tests/ or bench/,
# the project's headers included. (The fuzz targets build only with clang in
# a build of their own: scripts/fuzz.)
find_program(RUN_CLANG_TIDY NAMES run-clang-tidy run-clang-tidy-14 REQUIRED)
find_program(CLANG_TIDY NAMES clang-tidy clang-tidy-14 REQUIRED)
include(ProcessorCount)
ProcessorCount(jobs)
if(jobs EQUAL 0)
  set(jobs 2)
endif()
execute_process(
  COMMAND ${RUN_CLANG_TIDY} -clang-tidy-binary ${CLANG_TIDY} -p ${BUILD_DIR} -j ${jobs} -quiet "${SOURCE_DIR}/(src|tunnel|tools|tests|bench)/"
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  # Only the findings, not the per-file commands and counts.
  string(ASCII 27 esc)
  string(REGEX REPLACE "${esc}\\[[0-9;]*m" "" out "${out}")
  string(REGEX MATCHALL "[^\n]*(warning|error): [^\n]*" findings "${out}")
  list(JOIN findings "\n" findings)
  message(FATAL_ERROR "clang-tidy found problems:\n${findings}\n${err}")
endif()
