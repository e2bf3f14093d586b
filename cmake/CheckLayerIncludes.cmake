# Fails when the platform layer's folders include each other in a cycle, when
# a function or variable declared in a folder's header is defined only in a
# folder that does not stand below it, when a public header of the layer
# includes a folder's internal header, or when the editor's own program code
# includes the layer's test switches.
#
#   cmake -DSOURCE_DIR=<repository> -P cmake/CheckLayerIncludes.cmake
#
# A folder depends on another when one of its sources or headers (tests
# aside, which may look anywhere) includes a header of the other, whether as
# "gdi/dc.h" or as "platform/gdi/dc.h". The folders must then be ordered so
# that every dependency points one way; what is left once every folder that
# depends on nothing left has been taken away is a cycle.
#
# A declaration in a folder's header with its definition in a higher folder
# is a dependency the includes do not show: the lower folder would not build
# without the higher one. So every function, member function and extern
# variable that a folder's header declares must be defined in that folder or
# in one it includes, directly or through others. The check is textual: it
# reads declarations that start a line at namespace level (or one level into
# a class) and definitions whose first line starts at the margin, which is
# how the layer's sources are laid out. Operators are left out.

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

# ----- declarations defined below them ------------------------------------

# What a folder stands on: itself and every folder it includes, directly or
# through others.
foreach(folder ${folders})
  set(below_${folder} ${folder})
  set(queue ${deps_${folder}})
  while(queue)
    list(POP_FRONT queue dep)
    if(NOT dep IN_LIST below_${folder})
      list(APPEND below_${folder} ${dep})
      list(APPEND queue ${deps_${dep}})
    endif()
  endwhile()
endforeach()

# Each folder's code (tests aside) as one text, every file starting on a new
# line so that a definition at the top of a file starts one too.
foreach(folder ${folders})
  set(text_${folder} "")
  file(GLOB_RECURSE sources ${layer}/${folder}/*.h ${layer}/${folder}/*.cpp)
  foreach(source ${sources})
    if(NOT source MATCHES "_test\\.cpp$")
      file(READ ${source} content)
      string(APPEND text_${folder} "\n${content}")
    endif()
  endforeach()
endforeach()

# True in ${out} when text defines the function or variable called name
# (with its class, as Class::Name, for a member).
function(defines text name variable out)
  if(variable)
    # A definition at the margin, with or without a value; the header's
    # own extern declaration does not count.
    # Semicolons are spelt out, or the matches would split as a list.
    string(REPLACE ";" "@" text "${text}")
    string(REGEX MATCHALL "\n[A-Za-z_][^\n@(){}]*[ *&:]${name}[ \t]*(=[^@\n]*|{[^@\n]*})?@" found "${text}")
    foreach(line IN LISTS found)
      if(NOT line MATCHES "^\n[ \t]*extern[ \t]")
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
    set(${out} FALSE PARENT_SCOPE)
    return()
  endif()
  # The definition's first line starts at the margin, with the return type
  # or, for a constructor, the class; its body opens before any semicolon.
  if(text MATCHES "\n([A-Za-z_][^\n;(){}]*[ *&:])?${name}[ \t]*\\([^;{}]*{")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(not_names "void|bool|char|short|int|long|unsigned|signed|float|double|auto|const|decltype|sizeof|alignof|noexcept|return|operator")
foreach(folder ${folders})
  file(GLOB headers ${layer}/${folder}/*.h)
  foreach(header ${headers})
    file(READ ${header} content)
    # Lines as a list: semicolons and brackets would split it otherwise.
    string(REPLACE ";" "<semicolon>" content "${content}")
    string(REPLACE "[" "<open>" content "${content}")
    string(REPLACE "]" "<close>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(class "")
    set(statement "")
    set(declarations)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "//.*$" "" line "${line}")
      if(line MATCHES "^(struct|class)[ \t]+([A-Za-z_][A-Za-z0-9_:]*)")
        set(opened ${CMAKE_MATCH_2})
        if(NOT line MATCHES "<semicolon>[ \t]*$")
          set(class ${opened})
          continue()
        endif()
      endif()
      if(line MATCHES "^}")
        set(class "")
        continue()
      endif()
      # A declaration starts at the margin, or one step into a class.
      if(statement STREQUAL "")
        if(class STREQUAL "" AND line MATCHES "^(extern[ \t]+)?[A-Za-z_]")
          set(member "")
        elseif(NOT class STREQUAL "" AND line MATCHES "^    (virtual |static |explicit )*[A-Za-z_~]")
          set(member "${class}::")
        else()
          continue()
        endif()
        if(line MATCHES "^[ \t]*(return|using|typedef|namespace|enum|template|friend|constexpr|inline|static_assert|public|private|protected|#)([^A-Za-z0-9_]|$)")
          continue()
        endif()
      endif()
      string(APPEND statement " ${line}")
      if(NOT statement MATCHES "<semicolon>|{")
        continue()
      endif()
      # A whole statement: a declaration when it ends before any body.
      set(whole "${statement}")
      set(statement "")
      if(whole MATCHES "{" OR whole MATCHES "operator|\\(\\*|= *(delete|default|0)")
        continue()
      endif()
      if(whole MATCHES "^ *extern[ \t]")
        if(whole MATCHES "\\(")
          continue()
        endif()
        string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t]*<semicolon>" found "${whole}")
        list(APPEND declarations "variable:${CMAKE_MATCH_1}")
      elseif(whole MATCHES "(~?[A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
        set(name ${CMAKE_MATCH_1})
        if(NOT name MATCHES "^(${not_names})$")
          list(APPEND declarations "function:${member}${name}")
        endif()
      endif()
    endforeach()
    foreach(declaration ${declarations})
      string(REGEX REPLACE "^([a-z]+):(.*)$" "\\1" kind "${declaration}")
      string(REGEX REPLACE "^([a-z]+):(.*)$" "\\2" name "${declaration}")
      set(variable FALSE)
      if(kind STREQUAL "variable")
        set(variable TRUE)
      endif()
      set(defined FALSE)
      foreach(below ${below_${folder}})
        defines("${text_${below}}" "${name}" ${variable} defined)
        if(defined)
          break()
        endif()
      endforeach()
      if(NOT defined)
        set(elsewhere)
        foreach(other ${folders})
          if(NOT other IN_LIST below_${folder})
            defines("${text_${other}}" "${name}" ${variable} there)
            if(there)
              list(APPEND elsewhere ${other})
            endif()
          endif()
        endforeach()
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${header})
        if(elsewhere)
          list(JOIN elsewhere ", " where)
          list(APPEND failures "${shown} declares ${name}, which is defined only in ${where}, a folder ${folder} does not stand on: move the definition down, or call it through calls that folder registers")
        else()
          list(APPEND failures "${shown} declares ${name}, which is defined in no folder ${folder} stands on")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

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
foreach(unit app curve document editor geometry handles session)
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

# No Qt in the editor's units, their tests included: they speak to the layer,
# and tests drive Qt through tests/RealInput.h.
foreach(unit app curve document editor geometry handles session)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${unit}/*.h ${SOURCE_DIR}/${unit}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+<Q[A-Za-z]*>")
    foreach(line ${includes})
      file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
      list(APPEND failures "${shown} is the editor's but includes Qt: ${line}")
    endforeach()
  endforeach()
endforeach()

# The document model stands without windows: its code includes no Qt and of
# the layer only the plain types, the line clipping and the XML pull reader,
# and none of the editor's units, so that it compiles and is tested alone.
file(GLOB_RECURSE sources ${SOURCE_DIR}/document/*.h ${SOURCE_DIR}/document/*.cpp)
foreach(source ${sources})
  if(source MATCHES "_test\\.cpp$")
    continue()
  endif()
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]")
  foreach(line ${includes})
    if(line MATCHES "[\"<]Q[A-Za-z]*[\">]" OR line MATCHES "\"(app|curve|editor|geometry|handles|session)/"
       OR (line MATCHES "\"platform/" AND NOT line MATCHES "\"platform/(winapi|vcl_xml|clip)\\.h\""))
      file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
      list(APPEND failures "${shown} is the document model but includes ${line}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(JOIN order ", " shown_order)
message(STATUS "platform folders, each depending only on folders before it: ${shown_order}")
