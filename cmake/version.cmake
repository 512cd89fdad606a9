# The one version of the build: GRIMBO_VERSION, for `grimbo --version`, the
# man page and the Debian package. A tag vX.Y.Z on the commit gives X.Y.Z;
# commits after a tag give X.Y.Z+N.gHASH; with no tag it is the project
# VERSION with the commit count and hash (0.1.0+git42.gabc1234), so versions
# of later commits sort later, as dpkg compares them. Outside a git checkout
# it is the project VERSION. -DGRIMBO_VERSION=... overrides it all.
# A new commit or tag reconfigures the build, so the version never goes stale.
if(DEFINED CACHE{GRIMBO_VERSION})
  message(STATUS "grimbo version ${GRIMBO_VERSION} (given)")
  return()
endif()
set(GRIMBO_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_dir
                  RESULT_VARIABLE git_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(GIT_FOUND AND NOT git_failed)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-common-dir
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE common_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(common_dir ${common_dir} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  # HEAD names the branch; the branch file or packed-refs moves on a commit.
  set(watched ${git_dir}/HEAD ${common_dir}/packed-refs)
  file(READ ${git_dir}/HEAD head)
  if(head MATCHES "^ref: ([^\n]+)")
    list(APPEND watched ${common_dir}/${CMAKE_MATCH_1})
  endif()
  foreach(file ${watched})
    if(EXISTS ${file})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endif()
  endforeach()
  if(EXISTS ${common_dir}/refs/tags)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${common_dir}/refs/tags)
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --match "v[0-9]*"
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE described
                  RESULT_VARIABLE no_tag OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT no_tag AND described MATCHES "^v([0-9]+\\.[0-9]+\\.[0-9]+)-([0-9]+)-(g[0-9a-f]+)$")
    if(CMAKE_MATCH_2 EQUAL 0)
      set(GRIMBO_VERSION ${CMAKE_MATCH_1})
    else()
      set(GRIMBO_VERSION ${CMAKE_MATCH_1}+${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
    endif()
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE count
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE hash
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(GRIMBO_VERSION ${PROJECT_VERSION}+git${count}.g${hash})
  endif()
endif()
message(STATUS "grimbo version ${GRIMBO_VERSION}")
