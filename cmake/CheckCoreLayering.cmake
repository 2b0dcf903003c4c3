cmake_minimum_required(VERSION 3.25)
# Fails when a core file includes a project header outside the core (such as
# app/trivora_app.h) or a header of widgets, SDL or libharu.
#   cmake -DSRC_DIR=src -DFILES="src/a.cpp;src/b.h" -DQT_WIDGETS_INCLUDE_DIRS="..." -P CheckCoreLayering.cmake
# With -DALLOWED="..." the checked files may include those project headers
# instead of only each other; -DPART names the checked part in the message.
# With -DFORBIDDEN="phones;server" only headers in those folders of src/ are
# refused, and nothing else is checked.
if(NOT DEFINED ALLOWED)
  set(ALLOWED "${FILES}")
endif()
if(NOT DEFINED PART)
  set(PART "core (trivora_core)")
endif()
set(forbidden_system_patterns "^SDL" "^hpdf" "^QtWidgets/" "^qdrawutil\\.h$")

set(violations "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
    set(bad FALSE)
    if(DEFINED FORBIDDEN)
      foreach(folder IN LISTS FORBIDDEN)
        if(header MATCHES "^${folder}/" AND EXISTS "${SRC_DIR}/${header}")
          string(APPEND violations "\n  ${file}: #include ${header}")
        endif()
      endforeach()
      continue()
    endif()
    # Project headers are included by their path under src/.
    if(EXISTS "${SRC_DIR}/${header}" AND NOT "${SRC_DIR}/${header}" IN_LIST ALLOWED)
      set(bad TRUE)
    endif()
    foreach(pattern IN LISTS forbidden_system_patterns)
      if(header MATCHES "${pattern}")
        set(bad TRUE)
      endif()
    endforeach()
    # A Qt class header such as <QLabel> that belongs to the QtWidgets module.
    foreach(dir IN LISTS QT_WIDGETS_INCLUDE_DIRS)
      if(dir MATCHES "QtWidgets$" AND EXISTS "${dir}/${header}")
        set(bad TRUE)
      endif()
    endforeach()
    if(bad)
      string(APPEND violations "\n  ${file}: #include ${header}")
    endif()
  endforeach()
endforeach()

if(violations AND DEFINED FORBIDDEN)
  message(FATAL_ERROR "A ${PART} file includes a header it may not build on:${violations}\n"
                      "Tell the show feed (app/show_feed.h) what changed, or ask TrivoraApp, instead.")
elseif(violations)
  message(FATAL_ERROR "A ${PART} file includes a header it may not build on:${violations}\n"
                      "Move the code that needs it to the application side, or add the header to the core list.")
endif()
