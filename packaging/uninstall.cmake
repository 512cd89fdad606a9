# make uninstall: removes exactly the files the last install listed in
# install_manifest.txt, then the folders of Grimbo's own that it leaves empty.
# The list holds the paths without DESTDIR, so give uninstall the DESTDIR
# install had. Run as [DESTDIR=...] cmake -DMANIFEST=... -P uninstall.cmake.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "grimbo: nothing to uninstall: ${MANIFEST} is missing (run make install first)")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file ${files})
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  get_filename_component(name "${dir}" NAME)
  if(name STREQUAL "grimbo" AND IS_DIRECTORY "${dir}")
    execute_process(COMMAND rmdir --ignore-fail-on-non-empty "${dir}")
  endif()
endforeach()
