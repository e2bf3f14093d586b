# Fails when the platform layer's folders include each other in a cycle, when
# a public header of the layer includes a folder's internal header, or when
# the editor's own program code includes the layer's test switches.
#
#   cmake -DSOURCE_DIR=<repository> -P cmake/CheckLayerIncludes.cmake
#
# A folder depends on another when one of its sources or headers (tests
# aside, which may look anywhere) includes a header of the other, whether as
# "gdi/dc.h" or as "platform/gdi/dc.h". The folders must then be ordered so
# that every dependency points one way; what is left once every folder that
# depends on nothing left has been taken away is a cycle.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()
set(layer ${SOURCE_DIR}/platform)

file(GLOB folder_paths LIST_DIRECTORIES true ${layer}/*)
set(folders)
foreach(path ${folder_paths})
  if(IS_DIRECTORY ${path})
    get_filename_component(name ${path} NAME)
    list(APPEND folders ${name})
  endif()
endforeach()
list(JOIN folders "|" folder_alternatives)

set(failures)

# The edges: for each folder, the folders it includes.
foreach(folder ${folders})
  set(deps_${folder})
  file(GLOB_RECURSE sources ${layer}/${folder}/*.h ${layer}/${folder}/*.cpp)
  foreach(source ${sources})
    if(source MATCHES "_test\\.cpp$")
      continue()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${includes})
      if(line MATCHES "\"(platform/)?(${folder_alternatives})/[^\"]+\"")
        set(target ${CMAKE_MATCH_2})
        if(NOT target STREQUAL folder)
          list(APPEND deps_${folder} ${target})
          file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
          list(APPEND why_${folder}_${target} ${shown})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES deps_${folder})
endforeach()

# Takes away, round after round, every folder whose dependencies are all
# taken away already.
set(left ${folders})
set(order)
while(left)
  set(free)
  foreach(folder ${left})
    set(blocked FALSE)
    foreach(dep ${deps_${folder}})
      if(dep IN_LIST left)
        set(blocked TRUE)
      endif()
    endforeach()
    if(NOT blocked)
      list(APPEND free ${folder})
    endif()
  endforeach()
  if(NOT free)
    break()
  endif()
  list(REMOVE_ITEM left ${free})
  list(APPEND order ${free})
endwhile()

# What is left still holds the folders that only stand on a cycle; those
# that nothing left includes are taken away too, so that the cycle alone
# is named.
while(left)
  set(unused)
  foreach(folder ${left})
    set(included FALSE)
    foreach(other ${left})
      if(folder IN_LIST deps_${other})
        set(included TRUE)
      endif()
    endforeach()
    if(NOT included)
      list(APPEND unused ${folder})
    endif()
  endforeach()
  if(NOT unused)
    break()
  endif()
  list(REMOVE_ITEM left ${unused})
endwhile()

if(left)
  list(JOIN left ", " cycle)
  set(text "the platform layer's folders include each other in a cycle among: ${cycle}")
  foreach(folder ${left})
    foreach(dep ${deps_${folder}})
      if(dep IN_LIST left)
        list(REMOVE_DUPLICATES why_${folder}_${dep})
        list(JOIN why_${folder}_${dep} ", " files)
        string(APPEND text "\n  ${folder} -> ${dep}: ${files}")
      endif()
    endforeach()
  endforeach()
  list(APPEND failures "${text}")
endif()

# The public faces stand on nothing inside the folders.
file(GLOB public_headers ${layer}/*.h)
foreach(header ${public_headers})
  get_filename_component(name ${header} NAME)
  if(name STREQUAL "internal.h")
    continue()
  endif()
  file(STRINGS ${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line ${includes})
    if(line MATCHES "\"(platform/)?(${folder_alternatives})/[^\"]+\"")
      list(APPEND failures "platform/${name} is a public header but includes ${line}")
    endif()
  endforeach()
endforeach()

# The editor's program code sees the layer's public faces only.
foreach(unit app curve editor geometry handles)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${unit}/*.h ${SOURCE_DIR}/${unit}/*.cpp)
  foreach(source ${sources})
    if(source MATCHES "_test\\.cpp$")
      continue()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"platform/")
    foreach(line ${includes})
      if(line MATCHES "\"platform/(testing\\.h|internal\\.h|(${folder_alternatives})/)")
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
        list(APPEND failures "${shown} is program code but includes ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(JOIN order ", " shown_order)
message(STATUS "platform folders, each depending only on folders before it: ${shown_order}")
