# The builder page: one self-contained korvel-builder.html with the builder module and the intro
# page's own module inside, that of the page with the music, so that the preview runs what
# NAME.html runs and plays a board's tune (the faithful page's module draws the same frames).
if(NOT TARGET korvel_web)
  message(STATUS "The builder page needs the browser page's module (KORVEL_WEB): left out")
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  korvel_refuse(KORVEL_BUILDER "The builder page is bundled by python3 (Debian package python3)")
endif()
set(web_dir ${PROJECT_BINARY_DIR}/hosts/web)
set(KORVEL_BUILDER_PAGE ${CMAKE_CURRENT_BINARY_DIR}/korvel-builder.html CACHE INTERNAL
    "The builder page")
set(web_source_dir ${PROJECT_SOURCE_DIR}/hosts/web)
# The page's scripts by concern, in the order they run: each sets up its part, start.js starts
# them.
set(page_scripts)
foreach(script module state preview controls glyph_editor end_screen downloads start)
  list(APPEND page_scripts ${CMAKE_CURRENT_SOURCE_DIR}/page/${script}.js)
endforeach()
set(script_flags)
foreach(script ${page_scripts})
  list(APPEND script_flags --script ${script})
endforeach()
# The intro page's bundler and its end-screen script serve this page as well.
set(page_inputs
  ${web_source_dir}/bundle.py ${CMAKE_CURRENT_SOURCE_DIR}/korvel-builder.html.in
  ${web_source_dir}/text_screen.js ${web_source_dir}/sound.js ${page_scripts}
  ${KORVEL_BUILDER_MODULE} ${KORVEL_WEB_MUSIC_MODULE} ${web_dir}/code_page_437.txt)
add_custom_command(
  OUTPUT ${KORVEL_BUILDER_PAGE}
  COMMAND ${Python3_EXECUTABLE} ${web_source_dir}/bundle.py
          ${CMAKE_CURRENT_SOURCE_DIR}/korvel-builder.html.in ${KORVEL_BUILDER_PAGE}
          --script ${web_source_dir}/text_screen.js
          --script ${web_source_dir}/sound.js
          ${script_flags}
          --gzip @KORVEL_BUILDER_WASM@ ${KORVEL_BUILDER_MODULE}
          --gzip @KORVEL_INTRO_WASM@ ${KORVEL_WEB_MUSIC_MODULE}
          --code-page ${web_dir}/code_page_437.txt
  DEPENDS ${page_inputs}
  COMMENT "Bundling korvel-builder.html"
  VERBATIM)
add_custom_target(korvel_builder_page ALL DEPENDS ${KORVEL_BUILDER_PAGE})
# The intro's module and code page come from hosts/web's own commands.
add_dependencies(korvel_builder_page korvel_builder korvel_web)
