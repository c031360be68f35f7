# Builds both probes; the allowed one must compile, the forbidden one must
# fail on its desktop include and on nothing else.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layer_probe_allowed
                RESULT_VARIABLE allowed OUTPUT_VARIABLE allowed_out ERROR_VARIABLE allowed_out)
if(NOT allowed EQUAL 0)
  message(FATAL_ERROR "a document-layer source could not include its own layer:\n${allowed_out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layer_probe_forbidden
                RESULT_VARIABLE forbidden OUTPUT_VARIABLE forbidden_out ERROR_VARIABLE forbidden_out)
if(forbidden EQUAL 0)
  message(FATAL_ERROR "a document-layer source included a desktop header")
endif()
if(NOT forbidden_out MATCHES "view/LumigroveView.h")
  message(FATAL_ERROR "the forbidden probe failed for another reason:\n${forbidden_out}")
endif()
message(STATUS "the document layer sees its own headers and not the desktop's")
