# Finishes the site in SITE: the notices as pages that name their encoding
# (static hosts serve .txt without one), the progress bar's whole in the
# page, then the service worker from
# TEMPLATE, holding every file of the site with its SHA-256, and last the
# precompressed .gz and .br copies (web/precompress.py), which the worker
# leaves out: a browser gets them only as the encoding of the files it keeps.
#
#   cmake -DSITE=DIR -DTEMPLATE=web/sw.js.in [-DCACHE=DIR] -P web/site.cmake
#
# CACHE keeps the compressed files for the next build of the site.

include(${CMAKE_CURRENT_LIST_DIR}/html-escape.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/content-security-policy.cmake)

morvadel_content_security_policy(policy text)

file(GLOB notices "${SITE}/licenses/*.txt")
foreach(notice IN LISTS notices)
  get_filename_component(title "${notice}" NAME_WLE)
  file(READ "${notice}" text)
  morvadel_html_escape(text "${text}")
  get_filename_component(folder "${notice}" DIRECTORY)
  file(WRITE "${folder}/${title}.html" "<!doctype html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta http-equiv=\"Content-Security-Policy\" content=\"${policy}\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>Morvadel: ${title}</title>
<link rel=\"stylesheet\" href=\"../page.css\">
</head>
<body class=\"text\">
<main>
<pre>${text}</pre>
</main>
</body>
</html>
")
  file(REMOVE "${notice}")
endforeach()

# The progress bar's whole: what the page downloads before the first menu,
# the program, its script and the data files its data-first names.
file(READ "${SITE}/index.html" page)
file(SIZE "${SITE}/morvadel.wasm" total)
file(SIZE "${SITE}/morvadel.js" script)
math(EXPR total "${total} + ${script}")
string(REGEX MATCH "data-first=\"([^\"]*)\"" first "${page}")
string(REPLACE " " ";" first "${CMAKE_MATCH_1}")
foreach(file IN LISTS first)
  file(SIZE "${SITE}/data/${file}" size)
  math(EXPR total "${total} + ${size}")
endforeach()
string(REGEX REPLACE "max=\"[0-9]+\" data-script=\"[0-9]+\"" "max=\"${total}\" data-script=\"${script}\""
  page "${page}")
file(WRITE "${SITE}/index.html" "${page}")

file(REMOVE "${SITE}/sw.js")
file(GLOB_RECURSE names RELATIVE "${SITE}" "${SITE}/*")
list(FILTER names EXCLUDE REGEX "\\.(gz|br)$")
list(SORT names)
set(entries "")
set(manifest "")
foreach(name IN LISTS names)
  file(SHA256 "${SITE}/${name}" sum)
  string(APPEND entries "\n  ['${name}', '${sum}'],")
  string(APPEND manifest "${name} ${sum}\n")
endforeach()
string(SHA256 build "${manifest}")
string(SUBSTRING "${build}" 0 16 MORVADEL_BUILD)
set(MORVADEL_FILES "[${entries}\n]")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)

find_program(PYTHON3 python3 REQUIRED)
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
execute_process(COMMAND "${PYTHON3}" "${here}/precompress.py" "${SITE}" ${CACHE} COMMAND_ERROR_IS_FATAL ANY)
