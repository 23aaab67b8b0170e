# Compiler and linker hardening as Debian builds its packages: stack protector,
# _FORTIFY_SOURCE, format checks, full RELRO with BIND_NOW, and PIE (the
# compiler's default here), with the flags that dpkg-buildflags gives. The build
# type keeps its own optimisation and debug levels.
#
# Only optimised builds without sanitizers are hardened: _FORTIFY_SOURCE needs the
# optimiser, and its checked functions hide accesses from AddressSanitizer.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$"
   AND NOT MORV_SANITIZE AND NOT MORV_SANITIZE_THREAD)
  set(morv_hardening_default ON)
else()
  set(morv_hardening_default OFF)
endif()
option(MORV_HARDENING "Build with Debian's hardening flags (from dpkg-buildflags)" ${morv_hardening_default})

if(MORV_HARDENING)
  find_program(MORV_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT MORV_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "MORV_HARDENING needs dpkg-buildflags (package dpkg-dev)")
  endif()
  function(morv_debian_build_flags kind out)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
              "DEB_${kind}_MAINT_STRIP=-g -O2" ${MORV_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    set(${out} "${flags}" PARENT_SCOPE)
  endfunction()
  morv_debian_build_flags(CPPFLAGS morv_cppflags)
  morv_debian_build_flags(CFLAGS morv_cflags)
  morv_debian_build_flags(CXXFLAGS morv_cxxflags)
  morv_debian_build_flags(LDFLAGS morv_ldflags)
  string(APPEND CMAKE_C_FLAGS " ${morv_cppflags} ${morv_cflags}")
  string(APPEND CMAKE_CXX_FLAGS " ${morv_cppflags} ${morv_cxxflags}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${morv_ldflags}")
  endforeach()
  message(STATUS "Hardened: ${morv_cppflags} ${morv_cxxflags} ${morv_ldflags}")
endif()
