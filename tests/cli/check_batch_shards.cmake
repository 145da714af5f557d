# mevix-cli batch --shard K/N: the shards of a folder write between them the
# files one whole batch writes, each the same bytes, whatever N; a result
# keeps the name the whole batch gives it (grid.off's result is not
# grid.glb, which is another input's, though the two fall into different
# shards); a shard's summary counts its own files only; a shard with no
# files (more shards than files) reduces nothing and succeeds.
#   CLI      the mevix-cli executable
#   DATA     tests/data
#   SAMPLE   a .mevix model, converted into the folder
#   WORK     a scratch folder, emptied first
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
set(in "${WORK}/in")
file(MAKE_DIRECTORY "${in}")
file(GLOB fixtures "${DATA}/batch/mixed/*")
file(COPY ${fixtures} DESTINATION "${in}")
# A flat 3 x 3 grid of 8 triangles as OFF, and the same as glTF binary.
file(WRITE "${in}/grid.off"
     "OFF\n9 8 0\n0 0 0\n1 0 0\n2 0 0\n0 1 0\n1 1 0\n2 1 0\n0 2 0\n1 2 0\n2 2 0\n"
     "3 0 1 4\n3 0 4 3\n3 1 2 5\n3 1 5 4\n3 3 4 7\n3 3 7 6\n3 4 5 8\n3 4 8 7\n")
execute_process(COMMAND "${CLI}" convert "${in}/grid.off" "${in}/grid.glb" RESULT_VARIABLE rc1)
execute_process(COMMAND "${CLI}" convert "${SAMPLE}" "${in}/sample.stl" RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "cannot make the inputs")
endif()
# In the batch's order: bad.stl box.wrl good.obj grid.glb grid.off sample.stl
set(count 6)

function(files_of folder out)
  file(GLOB found RELATIVE "${folder}" "${folder}/*")
  list(SORT found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(whole "${WORK}/whole")
execute_process(COMMAND "${CLI}" batch "${in}" "${whole}" --remove 50 --jobs 1
                RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT stdout MATCHES "\n5 files were reduced.\n1 file was skipped.\n")
  message(FATAL_ERROR "the whole batch: exit status ${rc}\n${stdout}\n${stderr}")
endif()
files_of("${whole}" expected)
if(NOT "grid_off.glb" IN_LIST expected)
  message(FATAL_ERROR "the whole batch wrote ${expected}")
endif()

foreach(shards 2 4)
  set(together "${WORK}/shards-of-${shards}")
  foreach(k RANGE 1 ${shards})
    # File i (from 0) is the shard's when i mod N is K - 1.
    set(own 0)
    math(EXPR first "${k} - 1")
    math(EXPR top "${count} - 1")
    foreach(i RANGE ${first} ${top} ${shards})
      math(EXPR own "${own} + 1")
    endforeach()
    execute_process(COMMAND "${CLI}" batch "${in}" "${together}" --remove 50 --jobs 2
                            --shard ${k}/${shards}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
    if(NOT stdout MATCHES "\n([0-9]+) files? w[a-z]+ reduced.\n([0-9]+) files? w[a-z]+ skipped.\n")
      message(FATAL_ERROR "shard ${k}/${shards}: exit status ${rc}\n${stdout}\n${stderr}")
    endif()
    math(EXPR counted "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
    if(NOT counted EQUAL own)
      message(FATAL_ERROR "shard ${k}/${shards} counts ${counted} files, not its ${own}:\n${stdout}")
    endif()
  endforeach()
  files_of("${together}" written)
  if(NOT written STREQUAL expected)
    message(FATAL_ERROR "${shards} shards wrote ${written}\nthe whole batch ${expected}")
  endif()
  foreach(name IN LISTS expected)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${whole}/${name}"
                            "${together}/${name}" RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "${name} differs between the whole batch and ${shards} shards")
    endif()
  endforeach()
endforeach()

set(none "${WORK}/none")
execute_process(COMMAND "${CLI}" batch "${in}" "${none}" --remove 50 --shard 7/7
                RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT rc EQUAL 0 OR NOT stdout MATCHES "\n0 files were reduced.\n0 files were skipped.\n" OR
   EXISTS "${none}")
  message(FATAL_ERROR "an empty shard: exit status ${rc}\n${stdout}\n${stderr}")
endif()
