# The test of the manual pages (cmake -P): mandoc finds nothing to warn
# about in any of them, and every page has the sections a reader looks for.
#
#   cmake -DMANDOC=... -DPAGES="a.1;b.1" -P CheckManualPages.cmake
cmake_minimum_required(VERSION 3.20)

set(QX_PAGE_SECTIONS NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" "SEE ALSO")
# A program that reads keys documents them; the server reads none.
set(QX_KEYS_EXEMPT qx-web)

set(failed FALSE)
execute_process(COMMAND ${MANDOC} -Tlint -Wwarning ${PAGES} RESULT_VARIABLE lint OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT lint EQUAL 0)
  message("mandoc -Tlint warns:\n${said}")
  set(failed TRUE)
endif()
foreach(page IN LISTS PAGES)
  get_filename_component(name ${page} NAME_WE)
  file(STRINGS ${page} headings REGEX "^\\.SH ")
  set(wanted ${QX_PAGE_SECTIONS})
  if(NOT name IN_LIST QX_KEYS_EXEMPT)
    list(APPEND wanted KEYS)
  endif()
  foreach(section IN LISTS wanted)
    if(NOT ".SH ${section}" IN_LIST headings AND NOT ".SH \"${section}\"" IN_LIST headings)
      message("${name}(1) has no section ${section}")
      set(failed TRUE)
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "the manual pages need mending")
endif()
