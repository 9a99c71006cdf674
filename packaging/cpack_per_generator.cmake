# Read by cpack once for each package it makes. Distributions built on RPM
# leave /usr/games out of the PATH, so their command goes to /usr/bin.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(ENV{MORVADEL_COMMAND_DIR} bin)
else()
  unset(ENV{MORVADEL_COMMAND_DIR})
endif()
