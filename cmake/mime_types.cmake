# The MIME types a drawing goes by, read from the build machine's
# shared-mime-info once, for every integration.
#
# Thumbnail factories and file managers compare type names exactly, and
# shared-mime-info gives *.cdr files a canonical type of which image/x-cdr is
# an alias. Desktop files therefore name both. The canonical name is read
# here and appears in no source file.
#
# Sets:
#   CDR_MIME_TYPES      image/x-cdr, then the canonical type when the system
#                       has another one (a CMake list)
#   CDR_MIME_CANONICAL  the type the system gives *.cdr files: the canonical
#                       one, or image/x-cdr itself
#   CDR_MIME_FALLBACK   ON when the system knows no type for *.cdr: then the
#                       project installs its own definition of image/x-cdr
#                       (cmake/cdrreader-mime.xml) and names it alone
#
# In script mode (`cmake -DCDR_MIME_DIR=... -P cmake/mime_types.cmake`) it
# prints the types, one a line, for builds that do not run CMake (the Python
# package).
if(NOT DEFINED CDR_MIME_DIR)
  set(CDR_MIME_DIR "/usr/share/mime")
endif()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(CDR_MIME_DIR "${CDR_MIME_DIR}" CACHE PATH "shared-mime-info's database, read for the types of *.cdr files")
endif()

set(CDR_MIME_TYPES image/x-cdr)
set(CDR_MIME_CANONICAL "")
set(cdr_mime_globs "${CDR_MIME_DIR}/globs2")
if(EXISTS "${cdr_mime_globs}")
  # Lines of globs2 are WEIGHT:TYPE:GLOB[:FLAGS].
  file(STRINGS "${cdr_mime_globs}" cdr_mime_glob_lines REGEX "^[0-9]+:[^:]+:\\*\\.cdr(:.*)?$")
  foreach(line IN LISTS cdr_mime_glob_lines)
    string(REGEX REPLACE "^[0-9]+:([^:]+):.*$" "\\1" cdr_mime_glob_type "${line}")
    set(CDR_MIME_CANONICAL "${cdr_mime_glob_type}")
    break()
  endforeach()
endif()
if(CDR_MIME_CANONICAL)
  set(CDR_MIME_FALLBACK OFF)
  if(NOT CDR_MIME_CANONICAL STREQUAL "image/x-cdr")
    list(APPEND CDR_MIME_TYPES "${CDR_MIME_CANONICAL}")
  endif()
else()
  set(CDR_MIME_FALLBACK ON)
  set(CDR_MIME_CANONICAL image/x-cdr)
endif()

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(type IN LISTS CDR_MIME_TYPES)
    message(NOTICE "${type}")
  endforeach()
  return()
endif()

if(NOT cdr_mime_reported)
  set(cdr_mime_reported ON)
  if(CDR_MIME_FALLBACK)
    message(STATUS "MIME types: ${CDR_MIME_DIR} knows no type for *.cdr; the project installs image/x-cdr")
  elseif(CDR_MIME_CANONICAL STREQUAL "image/x-cdr")
    message(STATUS "MIME types: image/x-cdr, as ${CDR_MIME_DIR} names it")
  else()
    message(STATUS "MIME types: image/x-cdr and the canonical type ${CDR_MIME_DIR} gives *.cdr files")
  endif()
endif()
