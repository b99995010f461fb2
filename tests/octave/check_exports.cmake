# Fails unless MODULE exports exactly one symbol, mexFunction.
#   cmake -DMODULE=path -DNM=nm -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only -P ${MODULE}
                OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^ ]+" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "mexFunction")
  message(FATAL_ERROR "${MODULE} exports: ${names}")
endif()
message(STATUS "${MODULE} exports only mexFunction")
