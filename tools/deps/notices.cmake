# morvadel_notices(EDITION DEPS): every notice EDITION carries, as the tables
# in tools/deps/ list them (read through notices.sh, like everything else
# that reads them). Sets, in the caller's scope, MORVADEL_NOTICES to their
# names in order, and for each NAME MORVADEL_NOTICE_FILE_<NAME> (the file),
# MORVADEL_NOTICE_PART_<NAME> (game or linked) and MORVADEL_NOTICE_TITLE_<NAME>
# (the name it is shown under). DEPS is the folder tools/deps/build.sh built
# EDITION's libraries into: their notices are there. With DEPS empty, only
# the names and titles are of use.
set(MORVADEL_DEPS_TABLES ${CMAKE_CURRENT_LIST_DIR})

function(morvadel_notices edition deps)
  set(tables ${MORVADEL_DEPS_TABLES})
  execute_process(COMMAND bash ${tables}/notices.sh ${edition} ${deps}
    OUTPUT_VARIABLE rows RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "tools/deps/notices.sh ${edition} failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${tables}/sources.txt ${tables}/notices.txt ${tables}/notices.sh ${tables}/sources.sh)
  # A title may hold a semicolon, which would split it as a CMake list.
  string(REPLACE ";" "<semicolon>" rows "${rows}")
  string(REGEX REPLACE "\n$" "" rows "${rows}")
  string(REPLACE "\n" ";" rows "${rows}")
  set(names)
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 part)
    list(GET fields 2 file)
    list(GET fields 3 title)
    string(REPLACE "<semicolon>" ";" title "${title}")
    if(deps AND NOT EXISTS "${file}")
      message(FATAL_ERROR "The notice of ${name} is missing: ${file}")
    endif()
    list(APPEND names ${name})
    set(MORVADEL_NOTICE_FILE_${name} "${file}" PARENT_SCOPE)
    set(MORVADEL_NOTICE_PART_${name} "${part}" PARENT_SCOPE)
    set(MORVADEL_NOTICE_TITLE_${name} "${title}" PARENT_SCOPE)
  endforeach()
  set(MORVADEL_NOTICES ${names} PARENT_SCOPE)
endfunction()

# morvadel_notice_each(VAR TEMPLATE [PART game|linked] [JOIN TEXT] [TITLE FUNCTION]):
# VAR is TEMPLATE written out for each notice morvadel_notices found (of PART
# only, if named), in order, joined by TEXT (a newline unless told). In
# TEMPLATE, @name@ is the notice's name, @file@ its file, @title@ its title
# (as FUNCTION(OUT TITLE) writes it, if named), and @pad@ the spaces that
# end "@name@.txt" two past the longest of them all.
function(morvadel_notice_each var template)
  cmake_parse_arguments(PARSE_ARGV 2 each "" "PART;JOIN;TITLE" "")
  if(NOT DEFINED each_JOIN)
    set(each_JOIN "\n")
  endif()
  set(width 0)
  foreach(name IN LISTS MORVADEL_NOTICES)
    string(LENGTH "${name}.txt" length)
    if(length GREATER width)
      set(width ${length})
    endif()
  endforeach()
  set(text "")
  set(between "")
  foreach(name IN LISTS MORVADEL_NOTICES)
    if(each_PART AND NOT MORVADEL_NOTICE_PART_${name} STREQUAL each_PART)
      continue()
    endif()
    set(file "${MORVADEL_NOTICE_FILE_${name}}")
    set(title "${MORVADEL_NOTICE_TITLE_${name}}")
    if(each_TITLE)
      cmake_language(CALL ${each_TITLE} title "${title}")
    endif()
    string(LENGTH "${name}.txt" length)
    math(EXPR length "${width} + 2 - ${length}")
    string(REPEAT " " ${length} pad)
    string(CONFIGURE "${template}" line @ONLY)
    string(APPEND text "${between}${line}")
    set(between "${each_JOIN}")
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
