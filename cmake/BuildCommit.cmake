# Writes the header BuildCommit.h with the commit the source tree is at and the number of
# commits up to it, for the build stamp of a developer's build; run at every build by
# `cmake -P`, it rewrites the header only when these change, so that only the one file
# that reads it compiles again. Outside a git checkout both are empty.
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P BuildCommit.cmake
set(commit "")
set(count "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=7 --exclude=*
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(commit "")
  endif()
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-list --count HEAD
                  OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(count "")
  endif()
endif()
file(WRITE "${OUTPUT}.new" "#define QUORVANE_GIT_COMMIT \"${commit}\"\n#define QUORVANE_GIT_COUNT \"${count}\"\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
