# The rooms and the rules the build holds them to.
#
#   grimbo_room(NAME [PROGRAM EXE] [ENTRIES h...] [ROOMS room...] [SHOWS room...] [LIBS lib...])
#
# A room is one folder and one library, grimbo_NAME (or the program EXE),
# made of every .cpp in the folder but the fuzzers beside them.
#
# - ROOMS: the rooms it may use. Its files see their faces and its own
#   headers, nothing else of the tree; it links their libraries.
# - ENTRIES: a module room's face, the entry headers the rooms above may
#   include. Without it every header of the room is its face.
# - SHOWS: those of ROOMS that its face headers include. A room using this one
#   sees them too; the rooms it uses but does not show stay out of sight, even
#   though their libraries are linked on.
# - LIBS: the libraries it links. SQLite, libssh and Boost.Asio/Beast are
#   poisoned in every room that does not name them here (cmake/no_*.h).
#
# Each face is a build folder of one link per header inside a real directory
# rooms/NAME/{inside,entries}/NAME/, so "check/../node/x.h" finds nothing.
# Every header is compiled on its own (grimbo_NAME_headers): a face header
# with only what a user of the room sees, any other with the room's own view.
# A build step reads every file of the room for includes that climb ("..",
# "/...") or are computed, which the include folders cannot stop.

set(GRIMBO_ROOMS_DIR ${PROJECT_BINARY_DIR}/rooms)

# dir/room/ as a real directory holding one link per header and nothing else.
function(grimbo_link_headers dir room)
  set(folder ${dir}/${room})
  if(IS_SYMLINK ${folder})
    file(REMOVE ${folder})
  endif()
  file(MAKE_DIRECTORY ${folder})
  set(wanted)
  foreach(header ${ARGN})
    get_filename_component(leaf ${header} NAME)
    if(NOT IS_SYMLINK ${folder}/${leaf})
      file(CREATE_LINK ${header} ${folder}/${leaf} SYMBOLIC)
    endif()
    list(APPEND wanted ${folder}/${leaf})
  endforeach()
  file(GLOB present LIST_DIRECTORIES true ${folder}/*)
  foreach(file ${present})
    if(NOT file IN_LIST wanted)
      file(REMOVE_RECURSE ${file})
    endif()
  endforeach()
endfunction()

# The poison headers of a room that links these LIBS.
function(grimbo_poisons out)
  set(poisons)
  foreach(pair "SQLite::SQLite3=no_sqlite.h" "grimbo_libssh=no_ssh.h" "Boost::headers=no_asio.h")
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 lib)
    list(GET pair 1 poison)
    if(NOT lib IN_LIST ARGN)
      list(APPEND poisons ${PROJECT_SOURCE_DIR}/cmake/${poison})
    endif()
  endforeach()
  set(${out} ${poisons} PARENT_SCOPE)
endfunction()

# An object library compiling each of headers alone (one generated .cpp each)
# with the include folders of view.
function(grimbo_header_check target room view flags libs)
  set(sources)
  foreach(header ${ARGN})
    get_filename_component(leaf ${header} NAME)
    set(source ${GRIMBO_ROOMS_DIR}/${room}/headers/${leaf}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${room}/${leaf}\"\n")
    list(APPEND sources ${source})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PRIVATE ${view})
  # Nothing here is code to debug or instrument: only the parse is wanted.
  target_compile_options(${target} PRIVATE ${GRIMBO_WARNINGS} ${flags} -g0 -fno-sanitize=all)
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()

function(grimbo_room name)
  cmake_parse_arguments(ROOM "" "PROGRAM" "ENTRIES;ROOMS;SHOWS;LIBS" ${ARGN})
  if(ROOM_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "room ${name}: unknown ${ROOM_UNPARSED_ARGUMENTS} (a room without "
                        "SQLite::SQLite3 in LIBS is kept from SQLite anyway)")
  endif()
  set(src ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB headers CONFIGURE_DEPENDS ${src}/*.h)
  file(GLOB sources CONFIGURE_DEPENDS ${src}/*.cpp)
  set(room_files ${headers} ${sources})
  list(FILTER sources EXCLUDE REGEX "_fuzzer\\.cpp$")

  # An older build tree held one link to the whole source folder here.
  if(IS_SYMLINK ${GRIMBO_ROOMS_DIR}/${name}/${name})
    file(REMOVE ${GRIMBO_ROOMS_DIR}/${name}/${name})
  endif()
  set(inside ${GRIMBO_ROOMS_DIR}/${name}/inside)
  grimbo_link_headers(${inside} ${name} ${headers})
  set(face ${inside})
  set(entries ${headers})
  if(ROOM_ENTRIES)
    set(face ${GRIMBO_ROOMS_DIR}/${name}/entries)
    set(entries)
    foreach(entry ${ROOM_ENTRIES})
      if(NOT EXISTS ${src}/${entry})
        message(FATAL_ERROR "room ${name}: no entry ${entry}")
      endif()
      list(APPEND entries ${src}/${entry})
    endforeach()
    grimbo_link_headers(${face} ${name} ${entries})
  endif()

  # What a room using this one sees of it; what this room's files see.
  set(shown ${face})
  foreach(room ${ROOM_SHOWS})
    if(NOT room IN_LIST ROOM_ROOMS)
      message(FATAL_ERROR "room ${name} shows ${room}, which it does not use")
    endif()
  endforeach()
  set(view ${inside})
  set(deps)
  foreach(room ${ROOM_ROOMS})
    get_property(known GLOBAL PROPERTY GRIMBO_SHOWN_${room} SET)
    if(NOT known)
      message(FATAL_ERROR "room ${name} uses ${room}, which is not made before it")
    endif()
    get_property(seen GLOBAL PROPERTY GRIMBO_SHOWN_${room})
    list(APPEND view ${seen})
    if(room IN_LIST ROOM_SHOWS)
      list(APPEND shown ${seen})
    endif()
    list(APPEND deps grimbo_${room})
  endforeach()
  list(REMOVE_DUPLICATES view)
  list(REMOVE_DUPLICATES shown)
  grimbo_poisons(poisons ${ROOM_LIBS})
  set(flags)
  foreach(poison ${poisons})
    list(APPEND flags "SHELL:-include ${poison}")
  endforeach()
  set_property(GLOBAL PROPERTY GRIMBO_SHOWN_${name} ${shown})
  set_property(GLOBAL PROPERTY GRIMBO_VIEW_${name} ${view})
  set_property(GLOBAL PROPERTY GRIMBO_POISONS_${name} ${poisons})
  set_property(GLOBAL APPEND PROPERTY GRIMBO_INSIDES ${inside})

  # Includes that climb, read at every build that changed a file of the room.
  set(stamp ${GRIMBO_ROOMS_DIR}/${name}/includes.checked)
  string(REPLACE ";" "\n" listed "${room_files}")
  file(CONFIGURE OUTPUT ${GRIMBO_ROOMS_DIR}/${name}/files.txt CONTENT "${listed}\n")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFILES=${GRIMBO_ROOMS_DIR}/${name}/files.txt -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${room_files} ${GRIMBO_ROOMS_DIR}/${name}/files.txt
            ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${name}/"
    VERBATIM)
  add_custom_target(grimbo_${name}_includes DEPENDS ${stamp})

  if(ROOM_PROGRAM)
    set(target ${ROOM_PROGRAM})
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${deps} ${ROOM_LIBS})
  elseif(sources)
    set(target grimbo_${name})
    add_library(${target} STATIC ${sources})
    # Rooms are linked on (PRIVATE is link-only on a static library), never seen.
    target_link_libraries(${target} PRIVATE ${deps} PUBLIC ${ROOM_LIBS})
  else()
    set(target grimbo_${name})
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${deps} ${ROOM_LIBS})
  endif()
  add_dependencies(${target} grimbo_${name}_includes)
  if(ROOM_PROGRAM OR sources)
    target_include_directories(${target} PRIVATE ${view})
    target_compile_options(${target} PRIVATE ${GRIMBO_WARNINGS} ${flags})
  endif()

  # Every header alone: a face header with what a user sees, any other with
  # what the room sees.
  # The fuzz build (clang) makes the fuzzers only; the main build holds the
  # rules. A program may use every room and has no users: nothing its headers
  # could include is out of its sight, and its sources compile each.
  if(GRIMBO_FUZZ OR ROOM_PROGRAM)
    return()
  endif()
  set(others ${headers})
  list(REMOVE_ITEM others ${entries})
  grimbo_header_check(grimbo_${name}_faces ${name} "${shown}" "${flags}" "${ROOM_LIBS}" ${entries})
  if(others)
    grimbo_header_check(grimbo_${name}_headers ${name} "${view}" "${flags}" "${ROOM_LIBS}"
                        ${others})
  endif()
endfunction()
