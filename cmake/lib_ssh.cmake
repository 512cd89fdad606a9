# libssh as net/lib_ssh.cpp loads it, for the rooms that name grimbo_libssh:
# its headers, and the SONAME of the library pkg-config found, which is
# what the linker would have recorded had it been linked.
list(GET LIBSSH_LINK_LIBRARIES 0 libssh_file)
find_program(GRIMBO_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
execute_process(COMMAND ${GRIMBO_READELF} -d ${libssh_file} OUTPUT_VARIABLE libssh_dynamic
                RESULT_VARIABLE libssh_read)
if(NOT libssh_read EQUAL 0 OR NOT libssh_dynamic MATCHES "soname: \\[([^]]+)\\]")
  message(FATAL_ERROR "cannot read the SONAME of ${libssh_file}")
endif()
set(GRIMBO_LIBSSH_SONAME ${CMAKE_MATCH_1})
add_library(grimbo_libssh INTERFACE)
target_include_directories(grimbo_libssh INTERFACE ${LIBSSH_INCLUDE_DIRS})
target_compile_options(grimbo_libssh INTERFACE ${LIBSSH_CFLAGS_OTHER})
target_link_libraries(grimbo_libssh INTERFACE ${CMAKE_DL_LIBS})
