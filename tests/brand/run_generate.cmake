# run_generate(BRAND RC_VAR ERR_VAR): runs the brand generator on BRAND into
# ${WORK_DIR}/out; RC_VAR gets its exit code, ERR_VAR what it printed on stderr.
function(run_generate brand rc_var err_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DBRAND=${brand} -DOUT=${WORK_DIR}/out -P
            ${SOURCE_DIR}/tests/brand/generate_brand.cmake
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  set(${rc_var} ${rc} PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()
