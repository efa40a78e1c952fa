# The demo game: its scripts assembled and its override file converted by the
# SDK into build/<preset>/games/demo, beside the (never run) DEMO.EXE path.
set(DEMO_SRC ${CMAKE_SOURCE_DIR}/games/demo)
set(DEMO_OUT ${CMAKE_BINARY_DIR}/games/demo)
file(GLOB demo_sources CONFIGURE_DEPENDS ${DEMO_SRC}/*.src)
set(demo_outputs)
foreach(src ${demo_sources})
  get_filename_component(stem ${src} NAME_WE)
  string(TOUPPER ${stem} STEM)
  add_custom_command(OUTPUT ${DEMO_OUT}/${STEM}.SO4
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DEMO_OUT}
    COMMAND nuvra-sdk asm ${src} -o ${DEMO_OUT}/${STEM}.SO4
    DEPENDS nuvra-sdk ${src} ${demo_sources}
    COMMENT "Assembling the demo's ${STEM}.SO4")
  list(APPEND demo_outputs ${DEMO_OUT}/${STEM}.SO4)
endforeach()
add_custom_command(OUTPUT ${DEMO_OUT}/DEMO.cfg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DEMO_OUT}
  COMMAND nuvra-sdk sjis ${DEMO_SRC}/DEMO.cfg.txt ${DEMO_OUT}/DEMO.cfg
  DEPENDS nuvra-sdk ${DEMO_SRC}/DEMO.cfg.txt
  COMMENT "Writing the demo's override file")
add_custom_target(demo_game ALL DEPENDS ${demo_outputs} ${DEMO_OUT}/DEMO.cfg)
