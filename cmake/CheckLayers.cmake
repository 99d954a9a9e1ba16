# Fails when a source under src/ includes a header from a folder its layer may not use.
# Run: cmake -DSOURCE_DIR=<repo> -P cmake/CheckLayers.cmake (the test suite runs it as "layers").
#
# Each folder lists the folders it may include from; a folder's own headers are always allowed.
# The more specific folder wins (settings/ui before settings).
set(layers
    "core:"
    "platform:core"
    "db:core"
    "settings:core,platform"
    "catalogue:core,db"
    "import:core,db"
    "update:core,db,platform,settings,import"
    "ui:core"
    "settings/ui:core,platform,settings,ui"
    "update/ui:core,db,platform,settings,settings/ui,ui,import,update"
    "pages:core,catalogue,ui"
    "app:core,db,platform,settings,settings/ui,catalogue,import,update,update/ui,ui,pages")

cmake_minimum_required(VERSION 3.22)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(folders "")
foreach(entry IN LISTS layers)
    string(REPLACE ":" ";" parts "${entry}")
    string(REPLACE "," ";" parts "${parts}")
    list(GET parts 0 folder)
    list(LENGTH parts n)
    set(allowed_${folder} "${folder}")
    if(n GREATER 1)
        list(SUBLIST parts 1 -1 rest)
        list(APPEND allowed_${folder} ${rest})
    endif()
    list(APPEND folders "${folder}")
endforeach()
# Longest names first, so that "settings/ui" is found before "settings".
list(SORT folders COMPARE STRING ORDER DESCENDING)

# The layer of a path below src/ ("pages/widgets/Grid.h" -> "pages"); empty when none.
function(layer_of path out)
    set(result "")
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}/" len)
        string(SUBSTRING "${path}" 0 ${len} head)
        if(head STREQUAL "${folder}/")
            set(result "${folder}")
            break()
        endif()
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
set(failures 0)
foreach(source IN LISTS sources)
    layer_of("${source}" from)
    if(from STREQUAL "")
        message(SEND_ERROR "${source}: folder has no layer")
        math(EXPR failures "${failures} + 1")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
        layer_of("${header}" to)
        if(to STREQUAL "")
            continue()  # a header beside the source, or a generated one
        endif()
        if(NOT to IN_LIST allowed_${from})
            message(SEND_ERROR "src/${source} (${from}) includes ${header} (${to})")
            math(EXPR failures "${failures} + 1")
        endif()
    endforeach()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} include(s) point from a lower layer to a higher one")
endif()
list(LENGTH sources count)
message(STATUS "layers: ${count} sources, no include points up")
