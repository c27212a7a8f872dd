# korvel_cross_compile(OUT_VAR FOR NAME COMPILER CXX FLAGS FLAG... SOURCES SOURCE...): the sources
# compiled by a compiler of their own (g++ -m16 for DOS, clang for wasm32), outside CMake's
# targets, so that no flag of the main build (sanitizers, PIE, coverage) reaches them. One object
# per source, in the order given, for the caller to link: NAME-objects/PATH.o in the current binary
# directory, PATH being the source's path from the top of the tree (or of the build, for a
# generated one) with "_" for "/". Each is remade when its source or a header it includes changes
# (a depfile from the compiler). A source's COMPILE_OPTIONS and OBJECT_DEPENDS, set in the
# caller's directory, are added to its command and its dependencies.
function(korvel_cross_compile out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOR;COMPILER" "FLAGS;SOURCES")
  if(NOT arg_FOR OR NOT arg_COMPILER OR NOT arg_SOURCES)
    message(FATAL_ERROR "korvel_cross_compile: FOR, COMPILER and SOURCES are needed")
  endif()
  set(flags ${arg_FLAGS})
  if(KORVEL_WERROR)
    list(APPEND flags -Werror)
  endif()
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/${arg_FOR}-objects)
  file(MAKE_DIRECTORY ${object_dir})
  set(objects)
  foreach(source ${arg_SOURCES})
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE generated)
    if(generated)
      file(RELATIVE_PATH path ${PROJECT_BINARY_DIR} ${source})
    else()
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    endif()
    string(REPLACE "/" "_" name ${path})
    set(object ${object_dir}/${name}.o)
    get_source_file_property(extra_flags ${source} COMPILE_OPTIONS)
    get_source_file_property(extra_depends ${source} OBJECT_DEPENDS)
    if(NOT extra_flags)
      set(extra_flags)
    endif()
    if(NOT extra_depends)
      set(extra_depends)
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${arg_COMPILER} ${flags} ${extra_flags} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source} ${extra_depends}
      DEPFILE ${object}.d
      COMMENT "Compiling ${path} for ${arg_FOR}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
