# quorin_add_library(<name> [SHARED] <files...> LINKS <libraries...>)
# One folder's library: its files (STATIC unless SHARED), the folder as the include folder it and
# its users see, and the libraries it links, passed on to its users (PUBLIC). Anything else a
# folder needs (a definition of its own, a library linked privately, a program beside it) follows
# the call in its CMakeLists.txt.
function(quorin_add_library name)
  cmake_parse_arguments(L "SHARED" "" "LINKS" ${ARGN})
  if(L_SHARED)
    add_library(${name} SHARED ${L_UNPARSED_ARGUMENTS})
  else()
    add_library(${name} STATIC ${L_UNPARSED_ARGUMENTS})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(L_LINKS)
    target_link_libraries(${name} PUBLIC ${L_LINKS})
  endif()
endfunction()
