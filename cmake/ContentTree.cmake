# The program's content tree, <build>/resources/, laid out as it is installed in share/vistrel/:
# the checkout's resources/ (languages, skins, cursors, layer glyphs, help) copied, the palettes
# written by scripts/make_palettes.py, and, with the application, what scripts/make_content.cpp
# writes (cmake/SampleContent.cmake) and the paper seed (cmake/PaperSeed.cmake). The program finds
# it from the executable's place (platform/rtl/ContentFolder.h), the tests through VISTREL_DATA_DIR.
set(VISTREL_CONTENT_DIR ${CMAKE_BINARY_DIR}/resources)
find_program(VISTREL_PYTHON3 python3 REQUIRED)

file(GLOB_RECURSE _content_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
set(_content_copied ${VISTREL_CONTENT_DIR}/copied.stamp)
add_custom_command(OUTPUT ${_content_copied}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources ${VISTREL_CONTENT_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${_content_copied}
  DEPENDS ${_content_files}
  COMMENT "Copying the program's resources into its content tree"
  VERBATIM)

set(_palettes_stamp ${VISTREL_CONTENT_DIR}/palettes.stamp)
add_custom_command(OUTPUT ${_palettes_stamp}
  COMMAND ${VISTREL_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/make_palettes.py --out ${VISTREL_CONTENT_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${_palettes_stamp}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_palettes.py
  COMMENT "Writing the palettes"
  VERBATIM)

# What needs no program of ours to make: every test program depends on it.
add_custom_target(vistrel_content_files ALL DEPENDS ${_content_copied} ${_palettes_stamp})
