# mevix-cli batch over a folder of every format, with the steps one run of
# mevix-cli cannot show: files side by side give what one at a time gives,
# byte for byte and message for message; a missing output folder is made
# with its parents; each result is the level of the share, in its input's
# format (.glb for a format that is not
# written); a folder whose name differs only in
# letter case is another folder.
#   CLI      the mevix-cli executable
#   DATA     tests/data
#   SAMPLE   a .mevix model of a few hundred triangles, converted into the folder
#   WORK     a scratch folder, emptied first
file(REMOVE_RECURSE "${WORK}")
set(in "${WORK}/in")
file(MAKE_DIRECTORY "${in}")
file(GLOB fixtures "${DATA}/batch/mixed/*")
file(COPY ${fixtures} DESTINATION "${in}")
foreach(name sample.obj Sample.wrl sample.stl sample.PLY sample.glb)
  execute_process(COMMAND "${CLI}" convert "${SAMPLE}" "${in}/${name}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot convert the sample into ${name}")
  endif()
endforeach()
# A format that is read but not written: a flat 6 x 6 grid of 50 triangles
# as OFF, whose result is written as .glb.
set(off "OFF\n36 50 0\n")
foreach(y RANGE 5)
  foreach(x RANGE 5)
    string(APPEND off "${x} ${y} 0\n")
  endforeach()
endforeach()
foreach(y RANGE 4)
  foreach(x RANGE 4)
    math(EXPR a "${y} * 6 + ${x}")
    math(EXPR b "${a} + 1")
    math(EXPR c "${a} + 7")
    math(EXPR d "${a} + 6")
    string(APPEND off "3 ${a} ${b} ${c}\n3 ${a} ${c} ${d}\n")
  endforeach()
endforeach()
file(WRITE "${in}/grid.off" "${off}")

function(run_batch out jobs)
  execute_process(COMMAND "${CLI}" batch "${in}" "${out}" --remove 50 --join adjoining
                          --jobs ${jobs}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(rc_${jobs} "${rc}" PARENT_SCOPE)
  set(stdout_${jobs} "${stdout}" PARENT_SCOPE)
  set(stderr_${jobs} "${stderr}" PARENT_SCOPE)
endfunction()

set(one "${WORK}/one")
set(four "${WORK}/missing/parents/four")
run_batch("${one}" 1)
run_batch("${four}" 4)

set(summary "${in}\n8 files were reduced.\n1 file was skipped.\nBatch reduction ended with files skipped: 8 of 9 files reduced, 1 skipped.\n")
set(skip "bad.stl: not a binary STL file, or a cut one (its head announces 4 triangles, the file holds 2)\n")
foreach(jobs 1 4)
  if(NOT rc_${jobs} STREQUAL "1" OR NOT stdout_${jobs} STREQUAL summary OR
     NOT stderr_${jobs} STREQUAL skip)
    message(FATAL_ERROR "--jobs ${jobs}: exit status ${rc_${jobs}}\nstdout:\n${stdout_${jobs}}\n"
                        "stderr:\n${stderr_${jobs}}\nexpected status 1, stdout:\n${summary}\n"
                        "stderr:\n${skip}")
  endif()
endforeach()

# The same files, and each the same bytes. The Wavefront results bring
# their material libraries.
file(GLOB written_one RELATIVE "${one}" "${one}/*")
file(GLOB written_four RELATIVE "${four}" "${four}/*")
list(SORT written_one)
list(SORT written_four)
set(expected Sample.wrl box.wrl good.obj grid.glb sample.PLY sample.glb sample.mtl sample.obj
             sample.stl)
if(NOT written_one STREQUAL expected OR NOT written_four STREQUAL expected)
  message(FATAL_ERROR "written with --jobs 1: ${written_one}\nwith --jobs 4: ${written_four}\n"
                      "expected: ${expected}")
endif()
foreach(name IN LISTS expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${one}/${name}" "${four}/${name}"
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${name} differs between --jobs 1 and --jobs 4")
  endif()
endforeach()

# Each result holds the level at half of the sample's 288 triangles, read
# back in its own format (VRML, PLY and glTF through the import programs).
foreach(name sample.obj Sample.wrl sample.stl sample.PLY sample.glb)
  execute_process(COMMAND "${CLI}" info "${one}/${name}" RESULT_VARIABLE rc OUTPUT_VARIABLE info)
  if(NOT rc EQUAL 0 OR NOT info MATCHES "^triangles: 144\n")
    message(FATAL_ERROR "${name} as written:\n${info}")
  endif()
endforeach()

execute_process(COMMAND "${CLI}" info "${one}/grid.glb" RESULT_VARIABLE rc OUTPUT_VARIABLE info)
if(NOT rc EQUAL 0 OR NOT info MATCHES "^triangles: ([0-9]+)\n" OR CMAKE_MATCH_1 GREATER 25 OR
   CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "grid.off's result as written (at most 25 of 50 triangles):\n${info}")
endif()

# On a file system that tells letter cases apart, "In" is not "in".
set(other "${WORK}/In")
file(MAKE_DIRECTORY "${other}")
execute_process(COMMAND "${CLI}" batch "${in}" "${other}" --remove 50 --jobs 2
                RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(EXISTS "${WORK}/IN" OR EXISTS "${WORK}/iN")
  message(STATUS "letter cases are one on this file system: nothing to check")
elseif(NOT rc STREQUAL "1" OR NOT EXISTS "${other}/good.obj")
  message(FATAL_ERROR "batch into ${other}: exit status ${rc}\n${stderr}")
endif()
