# cmake -DFLOOR=DIR -DPROGRAM=PATH -P floor-page.cmake
# Makes a copy of the site in DIR the floor's page: the game's program,
# script, data and worker go, and its page is the floor's (PROGRAM.html,
# the same shell) without the game's data to fetch first.
file(GLOB game RELATIVE "${FLOOR}" "${FLOOR}/morvadel.*" "${FLOOR}/sw.js" "${FLOOR}/index.html")
foreach(name IN LISTS game)
  file(REMOVE "${FLOOR}/${name}")
endforeach()
file(REMOVE_RECURSE "${FLOOR}/data")
file(READ "${PROGRAM}.html" page)
string(REGEX REPLACE "data-first=\"[^\"]*\"" "data-first=\"\"" page "${page}")
file(WRITE "${FLOOR}/index.html" "${page}")
