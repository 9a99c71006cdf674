# cmake -DFOLDER=NAME -DZIP=FILE -DTIME=DATE -DPYTHON=EXE -DPACK=pack-data.py
# -P pack-zip.cmake, run in the folder that holds NAME: the same zip from the
# same files wherever and whenever it is made, its members in name order,
# each dated TIME.
file(GLOB_RECURSE members RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${FOLDER}/*")
list(SORT members)
file(REMOVE "${ZIP}")
string(REGEX REPLACE " UTC$" "" date "${TIME}")
execute_process(
  COMMAND "${PYTHON}" "${PACK}" --date "${date}" "${ZIP}" "${CMAKE_CURRENT_SOURCE_DIR}" ${members}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "packing ${ZIP} failed")
endif()
