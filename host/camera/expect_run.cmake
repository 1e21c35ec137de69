# Runs the camera-host program once and checks its exit status and its output
# (standard output and standard error together):
#
#   cmake -DEXIT=<status> -DPASS=<regex> [-DFAIL=<regex>] [-DEMULATOR=<cmd|arg...>]
#         [-DFILE=<path> -DFILE_SIZE=<bytes>] -P expect_run.cmake -- <program> <args...>
#
# PASS must match the output and FAIL, when given, must not. FILE is written
# first with FILE_SIZE bytes, for runs that need an input of a given size.
# EMULATOR, its words separated by '|', runs the program of a cross build.
set(_command "")
set(_seen_separator FALSE)
math(EXPR _last "${CMAKE_ARGC} - 1")
foreach(_i RANGE ${_last})
  if(_seen_separator)
    list(APPEND _command "${CMAKE_ARGV${_i}}")
  elseif(CMAKE_ARGV${_i} STREQUAL "--")
    set(_seen_separator TRUE)
  endif()
endforeach()
if(NOT _command OR NOT DEFINED EXIT OR NOT DEFINED PASS)
  message(FATAL_ERROR "usage: cmake -DEXIT=N -DPASS=REGEX [-DFAIL=REGEX] "
                      "[-DFILE=PATH -DFILE_SIZE=N] -P expect_run.cmake -- PROGRAM ARGS...")
endif()

if(DEFINED EMULATOR)
  string(REPLACE "|" ";" _emulator "${EMULATOR}")
  list(PREPEND _command ${_emulator})
endif()

if(DEFINED FILE)
  string(REPEAT "x" ${FILE_SIZE} _content)
  file(WRITE "${FILE}" "${_content}")
endif()

execute_process(COMMAND ${_command} RESULT_VARIABLE _status OUTPUT_VARIABLE _output
                ERROR_VARIABLE _output)
message("${_output}")
if(NOT _status STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit status ${_status}, expected ${EXIT}")
endif()
if(NOT _output MATCHES "${PASS}")
  message(FATAL_ERROR "the output does not match '${PASS}'")
endif()
if(DEFINED FAIL AND _output MATCHES "${FAIL}")
  message(FATAL_ERROR "the output matches '${FAIL}'")
endif()
