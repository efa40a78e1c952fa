# The demo game, built by the SDK into build/<preset>/games/demo: its
# pictures drawn by make_demo_art and converted to BMP, its scripts
# assembled, all of them packed into the archive DEMO (DEMO.LST, DEMO.TAG,
# DEMO.DAT) beside the override file DEMO.cfg and the (never run) DEMO.EXE.
add_executable(make_demo_art tools/demo/make_demo_art.cpp)
target_link_libraries(make_demo_art PRIVATE nuvra_platform)

set(DEMO_SRC ${CMAKE_SOURCE_DIR}/games/demo)
set(DEMO_OUT ${CMAKE_BINARY_DIR}/games/demo)
set(DEMO_WORK ${DEMO_OUT}/build)
set(DEMO_PICTURES title hills sea town)

set(demo_members)
set(demo_png)
foreach(p ${DEMO_PICTURES})
  list(APPEND demo_png ${DEMO_WORK}/${p}.png)
endforeach()
add_custom_command(OUTPUT ${demo_png}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DEMO_WORK}
  COMMAND make_demo_art ${DEMO_WORK}
  DEPENDS make_demo_art
  COMMENT "Drawing the demo's pictures")
foreach(p ${DEMO_PICTURES})
  string(TOUPPER ${p} P)
  add_custom_command(OUTPUT ${DEMO_WORK}/${P}.BMP
    COMMAND nuvra-sdk img bmp8 ${DEMO_WORK}/${p}.png ${DEMO_WORK}/${P}.BMP
    DEPENDS nuvra-sdk ${DEMO_WORK}/${p}.png
    COMMENT "Converting the demo's ${P}.BMP")
  list(APPEND demo_members ${DEMO_WORK}/${P}.BMP)
endforeach()

file(GLOB demo_sources CONFIGURE_DEPENDS ${DEMO_SRC}/*.src ${DEMO_SRC}/*.inc)
file(GLOB demo_scripts CONFIGURE_DEPENDS ${DEMO_SRC}/*.src)
foreach(src ${demo_scripts})
  get_filename_component(stem ${src} NAME_WE)
  string(TOUPPER ${stem} STEM)
  add_custom_command(OUTPUT ${DEMO_WORK}/${STEM}.SO4
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DEMO_WORK}
    COMMAND nuvra-sdk asm ${src} -o ${DEMO_WORK}/${STEM}.SO4
    DEPENDS nuvra-sdk ${demo_sources}
    COMMENT "Assembling the demo's ${STEM}.SO4")
  list(APPEND demo_members ${DEMO_WORK}/${STEM}.SO4)
endforeach()

add_custom_command(OUTPUT ${DEMO_WORK}/DEMO.VER
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DEMO_WORK}
  COMMAND nuvra-sdk sjis ${DEMO_SRC}/DEMO.VER.txt ${DEMO_WORK}/DEMO.VER
  DEPENDS nuvra-sdk ${DEMO_SRC}/DEMO.VER.txt
  COMMENT "Writing the demo's version file")
list(APPEND demo_members ${DEMO_WORK}/DEMO.VER)

add_custom_command(OUTPUT ${DEMO_OUT}/DEMO.DAT ${DEMO_OUT}/DEMO.LST ${DEMO_OUT}/DEMO.TAG
  COMMAND nuvra-sdk zov create ${DEMO_OUT}/DEMO ${demo_members}
  DEPENDS nuvra-sdk ${demo_members}
  COMMENT "Packing the demo's archive")
add_custom_command(OUTPUT ${DEMO_OUT}/DEMO.cfg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DEMO_OUT}
  COMMAND nuvra-sdk sjis ${DEMO_SRC}/DEMO.cfg.txt ${DEMO_OUT}/DEMO.cfg
  DEPENDS nuvra-sdk ${DEMO_SRC}/DEMO.cfg.txt
  COMMENT "Writing the demo's override file")
add_custom_target(demo_game ALL DEPENDS ${DEMO_OUT}/DEMO.DAT ${DEMO_OUT}/DEMO.cfg)
