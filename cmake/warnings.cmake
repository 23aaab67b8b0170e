# Compiler warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(MORV_WERROR)
  add_compile_options(-Werror)
endif()
if(MORV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Our inline copies of library templates stay our own: exported from an executable,
  # they would take the place of the web engine's copies, and the vptr check would
  # then judge the engine's objects, whose type information it cannot see.
  add_compile_options(-fvisibility-inlines-hidden)
  add_link_options(-fsanitize=address,undefined)
endif()
