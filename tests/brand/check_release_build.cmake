# A brand marked for release builds without development behaviour: the
# release example (placeholders filled in a copy) is configured into a tree of
# its own and the program's entry point is preprocessed there and in the
# development tree. The automation channel, VYR_LOG_STDERR and
# VYR_DEV_SERVICE are in the development program and absent from the release one.
file(READ "${SOURCE_DIR}/brands/tovasi.release.example.json" example)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
include(${CMAKE_CURRENT_LIST_DIR}/release_fills.cmake)
fill_release_texts("${example}" example)
string(JSON example SET "${example}" endpointSuffixes "${release_suffixes}")
file(WRITE "${WORK_DIR}/release.json" "${example}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/tree -G Ninja -DBRAND_FILE=${WORK_DIR}/release.json
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the release example did not configure: ${err}")
endif()

# The entry point as the compiler sees it in a tree.
function(preprocessed_main tree out)
  file(READ "${tree}/compile_commands.json" commands)
  string(JSON n LENGTH "${commands}")
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    if(file MATCHES "/src/app/main\\.cpp$")
      string(JSON command GET "${commands}" ${i} command)
      string(JSON dir GET "${commands}" ${i} directory)
      separate_arguments(args UNIX_COMMAND "${command}")
      # Preprocess only, to stdout.
      list(FIND args "-o" at)
      list(REMOVE_AT args ${at})
      list(REMOVE_AT args ${at})
      list(FIND args "-c" at)
      list(REMOVE_AT args ${at})
      execute_process(COMMAND ${args} -E -DVYR_PREPROCESS_CHECK WORKING_DIRECTORY "${dir}"
                      RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "preprocessing main.cpp in ${tree} failed: ${err}")
      endif()
      set(${out} "${text}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no compile command for main.cpp in ${tree}")
endfunction()

preprocessed_main("${DEV_TREE}" dev)
preprocessed_main("${WORK_DIR}/tree" release)
foreach(mark "AutomationServer::startFromEnvironment" "VYR_LOG_STDERR" "VYR_DEV_SERVICE")
  string(FIND "${dev}" "${mark}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the development program has no ${mark}: the check would prove nothing")
  endif()
  string(FIND "${release}" "${mark}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the release program still has ${mark}")
  endif()
endforeach()
file(READ "${WORK_DIR}/tree/build.ninja" ninja)
string(FIND "${ninja}" "automation_server.cpp" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the release build still compiles the automation channel")
endif()
message("release build: no automation channel, no VYR_LOG_STDERR, no VYR_DEV_SERVICE")
