# libssh as net/lib_ssh.cpp loads it, for the rooms that name grimbo_libssh:
# its headers, and the SONAME of the library pkg-config found, which is
# what the linker would have recorded had it been linked. The packaging
# reads GRIMBO_LIBSSH_FILE and GRIMBO_LIBSSH_SONAME to name its package.
list(GET LIBSSH_LINK_LIBRARIES 0 GRIMBO_LIBSSH_FILE)
find_program(GRIMBO_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
execute_process(COMMAND ${GRIMBO_READELF} -d ${GRIMBO_LIBSSH_FILE} OUTPUT_VARIABLE libssh_dynamic
                RESULT_VARIABLE libssh_read)
if(NOT libssh_read EQUAL 0 OR NOT libssh_dynamic MATCHES "soname: \\[([^]]+)\\]")
  message(FATAL_ERROR "cannot read the SONAME of ${GRIMBO_LIBSSH_FILE}")
endif()
set(GRIMBO_LIBSSH_SONAME ${CMAKE_MATCH_1})
add_library(grimbo_libssh INTERFACE)
target_include_directories(grimbo_libssh INTERFACE ${LIBSSH_INCLUDE_DIRS})
target_compile_options(grimbo_libssh INTERFACE ${LIBSSH_CFLAGS_OTHER})
target_link_libraries(grimbo_libssh INTERFACE ${CMAKE_DL_LIBS})
