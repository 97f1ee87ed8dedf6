# The layers: one library per folder, each linking only the layers below it
# (the table in the root CMakeLists.txt).
#
# A library sees the headers of its own folder and of the libraries it
# links, and no others: each folder is visible only through a view of its
# own in the build tree that holds just a link to it. So a header of a
# higher layer is not found, and an include in the wrong direction fails
# to compile (tests/fences/ proves it).
set(QX_VIEWS_DIR ${CMAKE_BINARY_DIR}/include_views)

# qx_folder_view(TARGET SCOPE FOLDER): TARGET sees the headers of FOLDER (a
# folder of the source tree) as "FOLDER/name.h".
function(qx_folder_view target scope folder)
  set(view ${QX_VIEWS_DIR}/${folder})
  if(NOT IS_SYMLINK ${view}/${folder})
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${view})
endfunction()

# qx_layer(NAME [LINKS ...]): the library of the folder whose CMakeLists.txt
# calls it, of every source file in it.
function(qx_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "LINKS")
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  qx_folder_view(${name} PUBLIC ${folder})
  target_link_libraries(${name} PUBLIC ${LAYER_LINKS})
endfunction()

# qx_check_source_names(FOLDER ...): the failure report names a step by its
# file's name without the folder, so the names of the program's source files
# must not repeat across folders.
function(qx_check_source_names)
  set(names)
  foreach(folder IN LISTS ARGN)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    foreach(source IN LISTS sources)
      get_filename_component(name ${source} NAME)
      if(name IN_LIST names)
        message(FATAL_ERROR "${name} stands in two folders: a failure report's position would not tell them apart")
      endif()
      list(APPEND names ${name})
    endforeach()
  endforeach()
endfunction()
