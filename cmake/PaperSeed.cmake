# The paper-format database the program ships: our own formats plus the business-card layouts of
# the gLabels template library (glabels-data), written by scripts/make_paper_seed.py into
# <build>/resources/data/data2.ADB. The program copies it into a new profile.
find_program(VISTREL_PYTHON3 python3 REQUIRED)
set(VISTREL_GLABELS_TEMPLATES /usr/share/libglabels-3.0/templates CACHE PATH "gLabels template folder")
set(VISTREL_PAPER_SEED ${CMAKE_BINARY_DIR}/resources/data/data2.ADB)
file(GLOB _glabels_templates CONFIGURE_DEPENDS ${VISTREL_GLABELS_TEMPLATES}/*.xml)
add_custom_command(OUTPUT ${VISTREL_PAPER_SEED}
  COMMAND ${VISTREL_PYTHON3} ${CMAKE_SOURCE_DIR}/scripts/make_paper_seed.py
          --templates ${VISTREL_GLABELS_TEMPLATES} --out ${VISTREL_PAPER_SEED}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_paper_seed.py ${_glabels_templates}
  COMMENT "Writing the paper-format seed database"
  VERBATIM)
add_custom_target(vistrel_paper_seed ALL DEPENDS ${VISTREL_PAPER_SEED})
