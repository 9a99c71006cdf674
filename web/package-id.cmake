# cmake -DJS=morvadel.js -DDATA=morvadel.data -P package-id.cmake
# Emscripten stamps a random id on the data package at every link, so two
# builds of the same sources would differ; the id becomes the data's hash.
file(READ "${JS}" js)
file(SHA256 "${DATA}" hash)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*$" "\\1-\\2-\\3-\\4-\\5" id "${hash}")
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${id}\"" stamped "${js}")
if(stamped STREQUAL js AND NOT js MATCHES "\"package_uuid\":\"${id}\"")
  message(FATAL_ERROR "no data package id in ${JS}")
endif()
file(WRITE "${JS}" "${stamped}")
