# Sanitizers for every target of the project: AddressSanitizer with
# UndefinedBehaviorSanitizer (MORV_SANITIZE), ThreadSanitizer (MORV_SANITIZE_THREAD),
# and on top of the first the coverage that libFuzzer needs (MORV_FUZZ).
if(MORV_SANITIZE AND MORV_SANITIZE_THREAD)
  message(FATAL_ERROR "MORV_SANITIZE and MORV_SANITIZE_THREAD exclude each other")
endif()
if(MORV_FUZZ AND NOT MORV_SANITIZE)
  message(FATAL_ERROR "MORV_FUZZ needs MORV_SANITIZE")
endif()

if(MORV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Inline functions of the C++ library that the web engine also holds (such as the
  # shared_ptr release) would otherwise be exported by our executables and bind
  # the engine's own calls to our instrumented copies, whose vptr check cannot know
  # the engine's objects (built without RTTI). Hidden, the engine keeps its copies.
  add_compile_options(-fvisibility-inlines-hidden)
  add_link_options(-fsanitize=address,undefined)
endif()
if(MORV_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(MORV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The leak checker's suppressions for tests that start the web engine: allocations
# that system libraries keep for the life of the process.
set(MORV_ENGINE_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/lsan_engine_suppressions.txt)

# Marks a test that starts the web engine: it is labelled "engine", and the
# sanitized build gives it the leak checker's suppressions.
function(morv_engine_test name)
  set_property(TEST ${name} APPEND PROPERTY LABELS engine)
  if(MORV_SANITIZE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT LSAN_OPTIONS=suppressions=${MORV_ENGINE_LSAN_SUPPRESSIONS})
  endif()
endfunction()
