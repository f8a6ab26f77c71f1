# Fails when a file under src/platform includes a header of a folder above the platform
# (app, store, engine, mainwindow, reports, tools, or any other folder of src/ beside
# platform), directly or through a relative path that climbs out of src/platform.
# Run as: cmake -DSOURCE_DIR=<repo>/src -P CheckPlatformIncludes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(platform_dir "${SOURCE_DIR}/platform")

# The folders above the platform: every folder of src/ but platform itself.
file(GLOB tops LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(upper)
foreach(top IN LISTS tops)
  if(IS_DIRECTORY "${SOURCE_DIR}/${top}" AND NOT top STREQUAL "platform")
    list(APPEND upper "${top}")
  endif()
endforeach()

file(GLOB_RECURSE files "${platform_dir}/*.h" "${platform_dir}/*.cpp" "${platform_dir}/*.inc" "${platform_dir}/*.in")
set(offences)
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(dir "${file}" DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" included "${line}")
    set(bad FALSE)
    # "store/uAppData.h": resolved from src/, the include path of every library.
    string(REGEX REPLACE "/.*$" "" first "${included}")
    if(NOT included STREQUAL first AND first IN_LIST upper)
      set(bad TRUE)
    endif()
    # "../../store/uAppData.h": resolved from the including file's folder.
    if(included MATCHES "\\.\\.")
      get_filename_component(resolved "${dir}/${included}" ABSOLUTE)
      string(FIND "${resolved}" "${platform_dir}/" at)
      if(NOT at EQUAL 0)
        set(bad TRUE)
      endif()
    endif()
    if(bad)
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
      list(APPEND offences "src/${rel}: ${line}")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "Platform files include folders above the platform:\n  ${text}")
endif()
message(STATUS "${count} platform files include nothing above the platform")
