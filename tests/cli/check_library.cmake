# mevix-cli never replaces a file the model was read with. part1.obj takes
# its materials from shared.mtl, which holds more than part1 uses (a second
# material, a comment, a picture); converting or reducing part1.obj into
# shared.obj beside it would write shared.mtl anew with part1's material
# only. The library is left byte for byte, the output names a library of
# its own that holds the material used, and the user is told. A picture of
# the model (whatever its name) is refused as a target.
#   CLI   the mevix-cli executable
#   WORK  a scratch folder, emptied first
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(library "# two looks for the parts\nnewmtl red\nKd 1 0 0\nmap_Kd pattern.stl\n\nnewmtl blue\nKd 0 0 1\n")
file(WRITE "${WORK}/shared.mtl" "${library}")
file(WRITE "${WORK}/part1.obj"
     "mtllib shared.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nusemtl red\n"
     "f 1 2 3\nf 1 3 4\nf 2 5 6\nf 2 6 3\n")
# The picture's bytes, under a name a save could take for a model.
set(picture "not a model: the picture of the material red")
file(WRITE "${WORK}/pattern.stl" "${picture}")

foreach(run "convert|part1.obj|shared.obj" "reduce|part1.obj|shared.obj|--remove|50|--quiet")
  string(REPLACE "|" ";" args "${run}")
  file(REMOVE "${WORK}/shared.obj" "${WORK}/shared-1.mtl")
  execute_process(COMMAND "${CLI}" ${args} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(READ "${WORK}/shared.mtl" after)
  if(NOT rc EQUAL 0 OR NOT after STREQUAL library)
    message(FATAL_ERROR "${run}: exit status ${rc}\n${err}\nshared.mtl now:\n${after}")
  endif()
  string(FIND "${err}" "mevix-cli: warning: the material library is written as shared-1.mtl: shared.mtl is a file the model was read with" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${run}: no warning of the library's new name:\n${err}")
  endif()
  file(READ "${WORK}/shared.obj" model)
  if(NOT model MATCHES "\nmtllib shared-1.mtl\n" OR NOT model MATCHES "\nusemtl red\n")
    message(FATAL_ERROR "${run}: shared.obj does not name shared-1.mtl and red:\n${model}")
  endif()
  file(READ "${WORK}/shared-1.mtl" written)
  if(NOT written MATCHES "\nnewmtl red\nKd 1 0 0\nmap_Kd pattern.stl\n")
    message(FATAL_ERROR "${run}: shared-1.mtl lacks the material red:\n${written}")
  endif()
endforeach()

execute_process(COMMAND "${CLI}" convert part1.obj pattern.stl WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
file(READ "${WORK}/pattern.stl" after)
if(NOT rc EQUAL 1 OR NOT after STREQUAL picture OR
   NOT err STREQUAL "Cannot export pattern.stl: it is a file the model was read with (its material library or a picture).\n")
  message(FATAL_ERROR "convert onto the picture: exit status ${rc}\n${err}\npicture now: ${after}")
endif()
