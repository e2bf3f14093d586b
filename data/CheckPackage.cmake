# Installs the build into a scratch prefix and makes the Debian package,
# then checks what each holds. Run with -DBUILD=, -DSCRATCH=, -DAPPSTREAM_ID=
# and -DPACKAGE_DIR=, where the package is left for the apt check.

file(REMOVE_RECURSE ${SCRATCH} ${PACKAGE_DIR})
set(expected
  bin/curve-editor
  share/applications/curve-editor.desktop
  share/icons/hicolor/scalable/apps/curve-editor.svg
  share/metainfo/${APPSTREAM_ID}.metainfo.xml
  share/mime/packages/curve-editor.xml
  share/thumbnailers/curve-editor.thumbnailer
  share/doc/curve-editor/copyright)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${SCRATCH}/prefix
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(f IN LISTS expected)
  if(NOT EXISTS ${SCRATCH}/prefix/${f})
    message(FATAL_ERROR "cmake --install did not install ${f}")
  endif()
endforeach()

execute_process(COMMAND cpack -G DEB -B ${PACKAGE_DIR} WORKING_DIRECTORY ${BUILD}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(GLOB debs ${PACKAGE_DIR}/*.deb)
if(failed OR NOT debs)
  message(FATAL_ERROR "cpack -G DEB failed:\n${log}")
endif()
execute_process(COMMAND dpkg-deb --field ${debs} Depends OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(d libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 fonts-noto-cjk)
  if(NOT depends MATCHES "(^|[ ,])${d}([ ,(]|$)")
    message(FATAL_ERROR "the package does not depend on ${d}: ${depends}")
  endif()
endforeach()
execute_process(COMMAND dpkg-deb --field ${debs} Recommends OUTPUT_VARIABLE recommends OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT recommends MATCHES "(^|[ ,])qt6-wayland([ ,(]|$)")
  message(FATAL_ERROR "the package does not recommend qt6-wayland: ${recommends}")
endif()
execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE contents)
foreach(f IN LISTS expected)
  if(NOT contents MATCHES "\\./usr/${f}\n")
    message(FATAL_ERROR "the package does not hold /usr/${f}:\n${contents}")
  endif()
endforeach()
message(STATUS "${debs}: Depends: ${depends}")
file(REMOVE_RECURSE ${SCRATCH})
