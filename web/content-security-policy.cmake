# morvadel_content_security_policy(VAR KIND): VAR is the policy pages of KIND
# (game, or text: the licences and notices) carry, from
# web/content-security-policy.txt.
function(morvadel_content_security_policy var kind)
  set(policies "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/content-security-policy.txt")
  file(READ "${policies}" text)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${policies}")
  endif()
  if(NOT "\n${text}" MATCHES "\n${kind}: ([^\n]+)")
    message(FATAL_ERROR "${policies} has no policy for ${kind} pages")
  endif()
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
