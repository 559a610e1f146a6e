cmake_minimum_required(VERSION 3.25)
# Fails when a source folder includes a header from a folder above it.
# The folders from the bottom up; each may include only from itself and the ones before.
#   cmake -DSOURCE_DIR=<project> -P tests/check_layers.cmake
set(layers ground data tree images wizard sortkeys viewer glance mainwnd)

# Known exceptions still to be removed (folder/file).
set(allowed "")

set(violations "")
list(LENGTH layers layer_count)
math(EXPR last "${layer_count} - 1")
foreach(index RANGE ${last})
  list(GET layers ${index} folder)
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*" "\\1" target "${line}")
      list(FIND layers "${target}" target_index)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      if(target_index GREATER index AND NOT shown IN_LIST allowed)
        list(APPEND violations "${shown} (${folder}) includes ${target}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that point up a layer:\n  ${text}")
endif()
message(STATUS "Layers: every include points down.")
