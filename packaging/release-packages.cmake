# Run by the packages target of a build that is no release build (the
# tests', a sanitizer or a debug build): configures a release build of the
# same sources in BUILD, as tools/release.sh configures one, and makes the
# packages there, into PACKAGE_DIR. MORVADEL_JOBS compilers at once, else
# one for each processor this may run on, as tools/common.sh counts them.
if(DEFINED ENV{MORVADEL_JOBS})
  set(jobs $ENV{MORVADEL_JOBS})
else()
  execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
# The calling make's job server is not handed to this command.
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})
unset(ENV{MAKELEVEL})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_CXX_COMPILER=${COMPILER} --preset=release -DMORVADEL_WERROR=${WERROR} -DMORVADEL_PACKAGE_DIR=${PACKAGE_DIR}
    -DMORVADEL_COMMAND_DIR=${COMMAND_DIR} -DMORVADEL_PRIVATE_DIR=${PRIVATE_DIR}
  OUTPUT_QUIET
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target packages --parallel ${jobs}
  COMMAND_ERROR_IS_FATAL ANY)
