# Runs one conformance program and compares everything it prints with the expected file.
#   -DTARNSCRIPT=<runner> -DCASE=<dir>/NAME.pas
# The first line of NAME.pas may give the runner's options: "// tarnscript: --routine F --arg 1".
# NAME.in, when present, is the standard input. NAME.out holds standard output as printed,
# then a line "--- exit N", then, when anything went to standard error, "--- stderr" and that
# text. CR LF is compared as LF.
get_filename_component(dir ${CASE} DIRECTORY)
get_filename_component(name ${CASE} NAME_WE)

file(STRINGS ${CASE} first LIMIT_COUNT 1)
set(options "")
if(first MATCHES "^// tarnscript:(.*)$")
  separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_1}")
endif()
set(input /dev/null)
if(EXISTS ${dir}/${name}.in)
  set(input ${dir}/${name}.in)
endif()

execute_process(COMMAND ${TARNSCRIPT} ${options} ${CASE}
  WORKING_DIRECTORY ${dir}
  INPUT_FILE ${input}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)

set(actual "${out}--- exit ${status}\n")
if(NOT err STREQUAL "")
  string(APPEND actual "--- stderr\n${err}")
endif()
string(REPLACE "\r\n" "\n" actual "${actual}")
file(READ ${dir}/${name}.out expected)
string(REPLACE "\r\n" "\n" expected "${expected}")
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "${name}: output differs\n--- expected ---\n${expected}--- actual ---\n${actual}")
endif()
