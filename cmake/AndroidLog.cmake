# The Android log library of the platform: Debian ships it as android-liblog-dev,
# with its headers under /usr/include/android and the library in the multiarch
# android/ folder (/usr/lib/<multiarch>/android). The default search paths,
# which follow the find roots and the library architecture of a cross build,
# are searched with those subfolders.
find_path(ANDROID_LOG_INCLUDE_DIR android/log.h PATH_SUFFIXES android)
find_library(ANDROID_LOG_LIBRARY NAMES log PATH_SUFFIXES android)
if(NOT ANDROID_LOG_INCLUDE_DIR OR NOT ANDROID_LOG_LIBRARY)
  if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
    message(FATAL_ERROR "Android log library not found: install android-liblog-dev for the "
                        "target (android-liblog-dev:<arch> of ${CMAKE_LIBRARY_ARCHITECTURE})")
  endif()
  message(FATAL_ERROR "Android log library not found: install android-liblog-dev")
endif()
add_library(android_log SHARED IMPORTED GLOBAL)
set_target_properties(android_log PROPERTIES
  IMPORTED_LOCATION ${ANDROID_LOG_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ANDROID_LOG_INCLUDE_DIR})
get_filename_component(ANDROID_LOG_LIBRARY_DIR ${ANDROID_LOG_LIBRARY} DIRECTORY)
