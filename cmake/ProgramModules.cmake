# A helper program's module: one family's sources and libraries, as <folder>/<family>.so in the build
# folder (platform/rtl/ProgramModules.h), built with the program. The program gives the modules
# what of ours they call (ENABLE_EXPORTS); the modules see the kit's headers.
function(vistrel_add_program_module program folder family)
  cmake_parse_arguments(MODULE "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(target ${program}-${family})
  add_library(${target} MODULE ${MODULE_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_include_directories(${target} SYSTEM PRIVATE
    $<TARGET_PROPERTY:vistrel_deps,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} PRIVATE ${MODULE_LIBRARIES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${family}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
  add_dependencies(${program} ${target})
  set_property(GLOBAL APPEND PROPERTY VISTREL_PROGRAM_MODULES_${program} ${target})
endfunction()

# cmake --install: a program's modules, in <destination>/<folder> beside it.
function(vistrel_install_program_modules program destination folder)
  get_property(targets GLOBAL PROPERTY VISTREL_PROGRAM_MODULES_${program})
  foreach(target IN LISTS targets)
    install(TARGETS ${target} LIBRARY DESTINATION ${destination}/${folder})
  endforeach()
endfunction()
