# The content the program ships beside it: blank designs for the card sizes of the paper seed,
# sample templates, textures, backgrounds, retouch brushes, clip-art, text styles, gradient
# presets, the program's icons and the browser's placeholder, all written through the kit by
# scripts/make_content.cpp into the content tree (cmake/ContentTree.cmake). The generator is
# rebuilt with the kit, so the designs follow every change of the file format.
add_executable(vistrel_make_content ${CMAKE_SOURCE_DIR}/scripts/make_content.cpp)
target_link_libraries(vistrel_make_content PRIVATE vistrel_app)
set(VISTREL_CONTENT_STAMP ${CMAKE_BINARY_DIR}/resources/content.stamp)
add_custom_command(OUTPUT ${VISTREL_CONTENT_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:vistrel_make_content> --paper ${VISTREL_PAPER_SEED} --out ${CMAKE_BINARY_DIR}/resources
  COMMAND ${CMAKE_COMMAND} -E touch ${VISTREL_CONTENT_STAMP}
  DEPENDS vistrel_make_content ${VISTREL_PAPER_SEED}
  COMMENT "Writing the shipped designs, pictures, styles and icons"
  VERBATIM)
add_custom_target(vistrel_content ALL DEPENDS ${VISTREL_CONTENT_STAMP})
add_dependencies(vistrel_content vistrel_content_files vistrel_paper_seed)
# The program is built with everything it shows.
add_dependencies(vistrel vistrel_content)
