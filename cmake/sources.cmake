# A target's sources from its plain list (NAME.sources beside the
# CMakeLists.txt: one path a line, relative to that folder; # starts a
# comment), the lists the Python package's build reads too.
function(cdr_sources variable list_file)
  file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/${list_file}" lines)
  set(sources)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND sources "${line}")
    endif()
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${list_file}")
endfunction()
