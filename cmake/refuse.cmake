# korvel_refuse(OPTION WHAT...): stops the configuration, saying that WHAT, which the part of the
# build OPTION turns on needs, is missing.
function(korvel_refuse option)
  string(JOIN "" what ${ARGN})
  message(FATAL_ERROR "${what}. Run tools/install-deps, or configure with -D${option}=OFF to "
                      "build without it.")
endfunction()
