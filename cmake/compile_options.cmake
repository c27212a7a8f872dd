# Warnings for everything the main build's compiler compiles; the sanitizers when asked for.
add_compile_options(-Wall -Wextra)
if(KORVEL_WERROR)
  add_compile_options(-Werror)
endif()
if(KORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
