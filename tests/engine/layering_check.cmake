# The layering check itself: on small trees made here it must pass a tree
# that keeps to the rules and name each include that crosses them.
# Run with -DCHECK=<layering.cmake> -DWORK=<scratch folder>.
cmake_minimum_required(VERSION 3.25)

# Writes a tree of one-line sources under WORK/<tree>: pairs of path and the
# header it includes ("" for none).
function(make_tree tree)
  file(REMOVE_RECURSE ${WORK}/${tree})
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} path)
    list(GET pairs ${j} header)
    if(header STREQUAL "-")
      file(WRITE ${WORK}/${tree}/${path} "// nothing included\n")
    else()
      file(WRITE ${WORK}/${tree}/${path} "#include \"${header}\"\n")
    endif()
  endforeach()
endfunction()

function(run_check tree out_code out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${tree} -P ${CHECK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_code} ${code} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

set(kept_files
    engine/io/common/file_access.h engine/io/common/reader_context.h
    engine/io/common/reader_context.h engine/memory/tagged_array.h
    engine/io/stl/stl_reader.cpp engine/io/common/file_access.h
    engine/io/wavefront/wavefront_writer.cpp engine/io/save_model.h
    engine/io/import/foreign_files.cpp engine/io/native/native_files.h
    engine/io/native/native_files.h engine/io/common/read_observer.h
    engine/io/save_model.h engine/io/saved_pictures.h
    engine/io/saved_pictures.h engine/io/common/kept_triangles.h
    engine/io/parser_context.h engine/io/wavefront/wavefront_context.h
    engine/memory/tagged_array.h -)

make_tree(kept ${kept_files})
run_check(kept code text)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "a tree that keeps to the layering was refused:\n${text}")
endif()

# Each crossing on its own over the kept tree, with what the check must say.
set(crossings
    "engine/io/stl/stl_reader.cpp|engine/io/wavefront/wavefront_records.h|engine/io/stl/stl_reader.cpp includes engine/io/wavefront"
    "engine/io/native/native_reader.cpp|engine/io/wavefront/wavefront_context.h|engine/io/native/native_reader.cpp includes engine/io/wavefront"
    "engine/io/common/reader_context.h|engine/io/native/native_context.h|engine/io/common/reader_context.h includes engine/io/native"
    "engine/io/common/file_access.cpp|engine/io/save_model.h|engine/io/common/file_access.cpp includes engine/io/save_model.h"
    "engine/io/vrml/vrml_writer.cpp|engine/io/parser_context.h|engine/io/vrml/vrml_writer.cpp includes engine/io/parser_context.h"
    "engine/io/saved_pictures.h|engine/io/wavefront/wavefront_files.h|engine/io/saved_pictures.h includes engine/io/wavefront/wavefront_files.h"
    "engine/io/gltf/gltf_reader.cpp|engine/io/common/file_access.h|engine/io/gltf has no place in the io layering")
foreach(crossing ${crossings})
  string(REPLACE "|" ";" parts "${crossing}")
  list(GET parts 0 path)
  list(GET parts 1 header)
  list(GET parts 2 said)
  make_tree(crossed ${kept_files} ${path} ${header})
  run_check(crossed code text)
  string(FIND "${text}" "${said}" at)
  if(code EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "${path} including ${header} was not reported as \"${said}\":\n${text}")
  endif()
endforeach()
