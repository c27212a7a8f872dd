# korvel_find_wasm_clang(OPTION WHO): any clang from 14 on, as clang++ or clang++-NN, with the
# wasm-ld of its version, for the wasm32 modules; found once for all of them. Sets KORVEL_WASM_CXX,
# KORVEL_WASM_LD and korvel_wasm_major, or stops, saying that WHO needs them and that OPTION turns
# WHO off.
function(korvel_find_wasm_clang option who)
  if(NOT KORVEL_WASM_CXX)
    set(names clang++)
    foreach(version RANGE 40 14 -1)
      list(APPEND names clang++-${version})
    endforeach()
    foreach(name ${names})
      unset(candidate)
      find_program(candidate ${name} NO_CACHE)
      if(candidate)
        execute_process(COMMAND ${candidate} -dumpversion OUTPUT_VARIABLE version
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(version VERSION_GREATER_EQUAL 14)
          set(KORVEL_WASM_CXX ${candidate} CACHE FILEPATH "clang++ for the wasm32 modules")
          break()
        endif()
        list(APPEND too_old "${candidate} ${version}")
      endif()
    endforeach()
  endif()
  if(NOT KORVEL_WASM_CXX)
    set(found "")
    if(too_old)
      list(JOIN too_old ", " found)
      set(found ", not ${found}")
    endif()
    korvel_refuse(${option} "${who} needs clang 14 or later${found} (Debian package clang-14, or "
                            "clang)")
  endif()
  execute_process(COMMAND ${KORVEL_WASM_CXX} -dumpversion OUTPUT_VARIABLE version
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX MATCH "^[0-9]+" major "${version}")
  if(NOT version VERSION_GREATER_EQUAL 14)
    korvel_refuse(${option} "${who} needs clang 14 or later, not ${KORVEL_WASM_CXX} ${version} "
                            "(Debian package clang-14)")
  endif()
  find_program(KORVEL_WASM_LD NAMES wasm-ld-${major} wasm-ld HINTS /usr/lib/llvm-${major}/bin)
  if(NOT KORVEL_WASM_LD)
    korvel_refuse(${option} "${who} needs wasm-ld-${major} or wasm-ld to go with "
                            "${KORVEL_WASM_CXX} (Debian package lld-${major})")
  endif()
  set(korvel_wasm_major ${major} PARENT_SCOPE)
endfunction()
