# Writes a text file the way Windows' own text files are: UTF-8 with a byte order mark and CRLF
# line ends, from sources with LF ends. Several sources are joined, a line of dashes between
# them; with VERSION given, @PROJECT_VERSION@ in them becomes it.
#   cmake -D "SOURCES=a.txt;b.txt" -D OUTPUT=out.txt [-D VERSION=1.2.3] -P windows_text.cmake
if(NOT SOURCES OR NOT OUTPUT)
  message(FATAL_ERROR "windows_text.cmake needs SOURCES and OUTPUT")
endif()

set(text "")
set(separator "")
foreach(source IN LISTS SOURCES)
  file(READ "${source}" part)
  if(part MATCHES "\r")
    message(FATAL_ERROR "${source} holds carriage returns: its line ends should be LF alone")
  endif()
  # Each part ends in one line end.
  string(REGEX REPLACE "\n+$" "" part "${part}")
  string(APPEND part "\n")
  string(APPEND text "${separator}${part}")
  string(REPEAT "-" 78 dashes)
  set(separator "\n${dashes}\n\n")
endforeach()
if(DEFINED VERSION)
  string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUTPUT}.tmp" "${byte_order_mark}${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
