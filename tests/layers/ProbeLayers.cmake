# Builds each library's two probes: the allowed one must compile, the
# forbidden one must fail on the header of the layer above and on nothing
# else. PROBES: library:header pairs, separated by "|".
string(REPLACE "|" ";" probes "${PROBES}")
foreach(probe IN LISTS probes)
  string(REPLACE ":" ";" parts "${probe}")
  list(GET parts 0 library)
  list(GET parts 1 above)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${library}_probe_allowed
                  RESULT_VARIABLE allowed OUTPUT_VARIABLE allowed_out ERROR_VARIABLE allowed_out)
  if(NOT allowed EQUAL 0)
    message(FATAL_ERROR "a source of ${library} could not include its own layer:\n${allowed_out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${library}_probe_forbidden
                  RESULT_VARIABLE forbidden OUTPUT_VARIABLE forbidden_out ERROR_VARIABLE forbidden_out)
  if(forbidden EQUAL 0)
    message(FATAL_ERROR "a source of ${library} included ${above}, a header of the layer above it")
  endif()
  if(NOT forbidden_out MATCHES "${above}")
    message(FATAL_ERROR "the forbidden probe of ${library} failed for another reason:\n${forbidden_out}")
  endif()
  message(STATUS "${library} sees its own headers and not ${above}")
endforeach()
