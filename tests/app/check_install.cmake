# Installs the build into PREFIX and checks that every piece is in its place.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(f bin/mevix bin/mevix-cli libexec/mevix/mevix-vrml-import
          share/mevix/help/index.html share/mevix/help/loading_model.html
          share/mevix/models/sample.mevix share/applications/mevix.desktop
          share/icons/hicolor/scalable/apps/mevix.svg share/mime/packages/mevix.xml)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The installed command line finds the installed import program.
execute_process(COMMAND ${PREFIX}/bin/mevix-cli info ${VRML} RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "triangles: 12")
  message(FATAL_ERROR "installed mevix-cli cannot read ${VRML}: ${result} ${out} ${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
