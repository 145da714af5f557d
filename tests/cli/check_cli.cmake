# Runs mevix-cli once and checks what it did.
#   CLI                 the mevix-cli executable
#   ARGS                its arguments, separated by '|'
#   EXPECT_RC           the exit status
#   EXPECT_STDOUT_FILE  a file stdout must equal (else stdout must be empty)
#   EXPECT_STDERR       the exact text on stderr, without its final line end
#   EXPECT_ABSENT       a path that must not exist afterwards
#   EXPECT_STDOUT_HAS   a text stdout must contain (stdout is then not compared whole)
#   EXPECT_STDERR_HAS   a text stderr must contain
string(REPLACE "|" ";" args "${ARGS}")
if(DEFINED EXPECT_ABSENT)
  file(REMOVE "${EXPECT_ABSENT}")
endif()
execute_process(COMMAND "${CLI}" ${args}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL "${EXPECT_RC}")
  message(FATAL_ERROR "exit status ${rc}, expected ${EXPECT_RC}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED EXPECT_STDOUT_FILE)
  file(READ "${EXPECT_STDOUT_FILE}" expected)
else()
  set(expected "")
endif()
if(DEFINED EXPECT_STDOUT_HAS)
  string(FIND "${out}" "${EXPECT_STDOUT_HAS}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stdout:\n${out}\nexpected to contain:\n${EXPECT_STDOUT_HAS}")
  endif()
elseif(NOT out STREQUAL expected)
  message(FATAL_ERROR "stdout:\n${out}\nexpected:\n${expected}")
endif()
if(DEFINED EXPECT_STDERR_HAS)
  string(FIND "${err}" "${EXPECT_STDERR_HAS}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stderr:\n${err}\nexpected to contain:\n${EXPECT_STDERR_HAS}")
  endif()
endif()
if(DEFINED EXPECT_STDERR AND NOT err STREQUAL "${EXPECT_STDERR}\n")
  message(FATAL_ERROR "stderr:\n${err}\nexpected:\n${EXPECT_STDERR}")
endif()
if(DEFINED EXPECT_ABSENT AND EXISTS "${EXPECT_ABSENT}")
  message(FATAL_ERROR "${EXPECT_ABSENT} was created")
endif()
