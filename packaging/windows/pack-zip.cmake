# cmake -DFOLDER=NAME -DZIP=FILE -DTIME=DATE -P pack-zip.cmake, run in the
# folder that holds NAME: the same zip from the same files wherever and
# whenever it is made, its members in name order, each dated TIME.
file(GLOB_RECURSE members RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${FOLDER}/*")
list(SORT members)
file(REMOVE "${ZIP}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${CMAKE_COMMAND} -E tar cf "${ZIP}" --format=zip "--mtime=${TIME}" ${members}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "packing ${ZIP} failed")
endif()
