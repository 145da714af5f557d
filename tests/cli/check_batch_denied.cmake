# A batch whose output folder would be made inside a folder the user may
# not write names that permission problem, not a missing file. Root writes
# everywhere, so there the check cannot be made and the test is skipped.
#   CLI   the mevix-cli executable
#   IN    a folder with a model file
#   WORK  a scratch folder, emptied first
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  message("skipped: permissions do not bind root")
  return()
endif()
if(EXISTS "${WORK}")
  file(CHMOD "${WORK}/locked" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(REMOVE_RECURSE "${WORK}")
endif()
file(MAKE_DIRECTORY "${WORK}/locked")
file(CHMOD "${WORK}/locked" DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE)
execute_process(COMMAND "${CLI}" batch "${IN}" "${WORK}/locked/results/here" --remove 50
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(CHMOD "${WORK}/locked" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(expected "mevix-cli: cannot make the folder ${WORK}/locked/results/here: Permission denied\n")
if(NOT rc EQUAL 1 OR NOT err STREQUAL expected)
  message(FATAL_ERROR "exit status ${rc}\nstderr:\n${err}\nexpected:\n${expected}")
endif()
