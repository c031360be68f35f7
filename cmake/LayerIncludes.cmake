# Headers are included with their layer, "doc/LumigroveDoc.h", and a target
# finds only the layers it links. Each library gets an include root of its
# own in the build tree, holding links to the headers it lists and to nothing
# else, under the layer's path (its folder below src/); whoever links the
# library sees that root, nobody else does. So a core library, which links no
# desktop library, cannot include a desktop header however it spells it.
function(lumigrove_layer_headers target)
  file(RELATIVE_PATH layer ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  # Made anew at each configure, so a header taken out of the list is gone.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${layer})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.h$" AND NOT IS_ABSOLUTE "${source}")
      get_filename_component(folder ${root}/${layer}/${source} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${root}/${layer}/${source} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
