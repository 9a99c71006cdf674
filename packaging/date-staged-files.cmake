# Run by cpack between staging the installed files and packing them. With
# SOURCE_DATE_EPOCH set, every staged file, link and folder takes that time,
# so a package holds no time of the build, nor of the checkout it came from
# (which may even be older than the commit when clocks disagree).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  execute_process(
    COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${staged}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
