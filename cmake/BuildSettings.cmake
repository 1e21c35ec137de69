# Per-sensor build settings of entry 0 (the built-in zr8mq2 sensor) and the
# build identifiers. Entries 1 to 4 are left unconfigured on purpose.
set(REMOSAIC_SENSOR0_EEPROM_CFA_XTC_SIZE "4096" CACHE STRING "")
set(REMOSAIC_SENSOR0_EEPROM_CFA_XTC2_SIZE "0" CACHE STRING "")
set(REMOSAIC_SENSOR0_EEPROM_SENSOR_XTC_SIZE "768" CACHE STRING "")
set(REMOSAIC_SENSOR0_EEPROM_VRDX_XTC_SIZE "4000" CACHE STRING "")
set(REMOSAIC_SENSOR0_EEPROM_GGC_SIZE "626" CACHE STRING "")
set(REMOSAIC_SENSOR0_WIDTH_SIZE "8160" CACHE STRING "")
set(REMOSAIC_SENSOR0_HEIGHT_SIZE "6144" CACHE STRING "")
set(REMOSAIC_SENSOR0_ENABLE_AD_GAIN "1" CACHE STRING "")
set(REMOSAIC_SENSOR0_BIN_FILEPATH "0" CACHE STRING "")
set(REMOSAIC_SENSOR0_BIN_FILENAME "tunable_param.bin" CACHE STRING "")
set(REMOSAIC_SENSOR0_MODEL_TOKEN "Q" CACHE STRING "One-character model token handed to the vendor library")
set(REMOSAIC_SENSOR0_TEST_TOTAL_GAIN "0.0" CACHE STRING "")
set(REMOSAIC_SENSOR0_TEST_A_GAIN "0.0" CACHE STRING "")
set(REMOSAIC_SENSOR0_TEST_D_GAIN "0.0" CACHE STRING "")
set(REMOSAIC_SENSOR0_NAME "zr8mq2" CACHE STRING "Model name, quoted by the build")
set(REMOSAIC_DEVICE_KEY "7" CACHE STRING "One-digit device key handed to the vendor library")
set(REMOSAIC_BUILD_VARIANT "userdebug" CACHE STRING "Build variant shown in the version line")

# The texts become C string literals: no quote or backslash may end one early.
get_cmake_property(_cache_vars CACHE_VARIABLES)
foreach(_var ${_cache_vars})
  if(_var MATCHES "^REMOSAIC_(SENSOR0_|DEVICE_KEY|BUILD_VARIANT)" AND "${${_var}}" MATCHES "[\"\\]")
    message(FATAL_ERROR "${_var} must not contain a double quote or a backslash")
  endif()
endforeach()

string(LENGTH "${REMOSAIC_SENSOR0_MODEL_TOKEN}" _token_len)
if(NOT _token_len EQUAL 1)
  message(FATAL_ERROR "REMOSAIC_SENSOR0_MODEL_TOKEN must be one character")
endif()
if(NOT REMOSAIC_DEVICE_KEY MATCHES "^[0-9]$")
  message(FATAL_ERROR "REMOSAIC_DEVICE_KEY must be one decimal digit")
endif()

# Build identifiers: date, variant and two source revisions (the commit and the
# commit count). Both revisions end up in file names, so only letters and digits
# are kept.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP REMOSAIC_BUILD_DATE "%Y%m%d" UTC)
else()
  string(TIMESTAMP REMOSAIC_BUILD_DATE "%Y%m%d")
endif()
set(REMOSAIC_REVISION_A "0000000")
set(REMOSAIC_REVISION_B "0")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _rev_a
                  RESULT_VARIABLE _rc_a OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_rc_a EQUAL 0 AND _rev_a)
    set(REMOSAIC_REVISION_A "${_rev_a}")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _rev_b
                  RESULT_VARIABLE _rc_b OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_rc_b EQUAL 0 AND _rev_b)
    set(REMOSAIC_REVISION_B "${_rev_b}")
  endif()
endif()
foreach(_id REMOSAIC_REVISION_A REMOSAIC_REVISION_B REMOSAIC_BUILD_DATE REMOSAIC_BUILD_VARIANT)
  string(REGEX REPLACE "[^A-Za-z0-9]" "" ${_id} "${${_id}}")
endforeach()
if(REMOSAIC_REVISION_A STREQUAL "")
  set(REMOSAIC_REVISION_A "0000000")
endif()
if(REMOSAIC_REVISION_B STREQUAL "")
  set(REMOSAIC_REVISION_B "0")
endif()

set(REMOSAIC_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/foundation/build_config.h.in
               ${REMOSAIC_GENERATED_DIR}/build_config.h @ONLY)
