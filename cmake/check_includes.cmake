# Build step of each room (cmake -DFILES=LIST -DSTAMP=FILE -P check_includes.cmake):
# a quoted include is looked up beside the including file first, and a path
# with ".." or a leading "/" reaches past the include folders, so no file of a
# room may name one; nor may it compute an include from a macro, which this
# reading could not follow. Each file of LIST (one path a line) is read;
# STAMP is written when all pass.
file(STRINGS ${FILES} files)
set(faults)
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*(include|include_next|import)|__has_include")
  foreach(line ${lines})
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "[\"<][^\">]*(\\.\\.|\\\\)" OR code MATCHES "[\"<][ \t]*/"
       OR (code MATCHES "^[ \t]*#[ \t]*(include|include_next|import)"
           AND NOT code MATCHES "^[ \t]*#[ \t]*(include|include_next|import)[ \t]*[\"<]"))
      list(APPEND faults "${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}\ninclude a room's header as \"room/file.h\", spelled out")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
