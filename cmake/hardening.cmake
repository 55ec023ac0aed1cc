# Hardened programs: stack protector, stack clash protection, control-flow protection where
# the target has it (CET on x86, pointer authentication and BTI on arm64), _FORTIFY_SOURCE in
# optimised builds, PIE, and full RELRO with immediate binding: Debian's hardening=+all as
# newer dpkg-buildflags give it (Debian 12's lacks stack clash and CET), for every builder.
#
# A flag the builder's own flags already set (CXXFLAGS, CPPFLAGS, LDFLAGS, as in a Debian
# package build) is left to them, so no flag comes twice or fights another; what they lack is
# added. Not under the sanitizers, whose run-time checks stand in for these and clash with
# _FORTIFY_SOURCE, and only for Linux programs (ELF and glibc; a WebAssembly build has none).
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(KELVORAN_HARDENING "Add the hardening flags the build's own flags do not already set" ON)

# Whether a pattern is in the builder's own flags.
function(kelvoran_flags_have pattern flags out)
  if(" ${flags} " MATCHES "${pattern}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(KELVORAN_HARDENING AND NOT KELVORAN_SANITIZE AND NOT KELVORAN_FUZZ AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(own_compile "${CMAKE_CXX_FLAGS}")
  set(own_link "${CMAKE_EXE_LINKER_FLAGS}")

  # Each: the pattern that finds it among the builder's flags, then the flag. A compiler or
  # target without it (-fcf-protection on arm64, -mbranch-protection on x86) goes without.
  set(compile_flags
    "[ ]-fn?o?-?stack-protector" "-fstack-protector-strong"
    "[ ]-fn?o?-?stack-clash-protection" "-fstack-clash-protection"
    "[ ]-fn?o?-?cf-protection" "-fcf-protection"
    "[ ]-mbranch-protection" "-mbranch-protection=standard")
  while(compile_flags)
    list(POP_FRONT compile_flags pattern flag)
    kelvoran_flags_have("${pattern}" "${own_compile}" given)
    if(NOT given)
      string(MAKE_C_IDENTIFIER "KELVORAN_CXX_HAS${flag}" has)
      # -Werror: clang only warns of a flag for another target (-mbranch-protection on x86).
      set(CMAKE_REQUIRED_FLAGS "-Werror")
      check_cxx_compiler_flag("${flag}" ${has})
      unset(CMAKE_REQUIRED_FLAGS)
      if(${has})
        add_compile_options("${flag}")
        if(flag STREQUAL "-fcf-protection")
          set(cf_protection TRUE)
        endif()
      endif()
    endif()
  endwhile()
  kelvoran_flags_have("[ ]-fcf-protection(=full)?[ ]" "${own_compile}" given)
  if(given)
    set(cf_protection TRUE)
  endif()

  # _FORTIFY_SOURCE works only with optimisation, so only in the optimised build types; a
  # compiler that defines it itself keeps no second definition.
  kelvoran_flags_have("_FORTIFY_SOURCE" "${own_compile}" given)
  if(NOT given)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()

  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  set(link_flags "-z,relro" "LINKER:-z,relro" "-z,now" "LINKER:-z,now")
  # The program's code is built for CET, but the linker marks the program so only when every
  # object has the mark, and Debian 12's C library startup objects (Scrt1.o, crti.o, crtn.o,
  # a few lines of assembly) have none: without this the program would carry no mark, and a
  # loader that enforces CET would leave it off.
  if(cf_protection)
    list(APPEND link_flags "-z,ibt" "LINKER:-z,ibt" "-z,shstk" "LINKER:-z,shstk")
  endif()
  while(link_flags)
    list(POP_FRONT link_flags pattern flag)
    kelvoran_flags_have("${pattern}" "${own_link}" given)
    if(NOT given)
      string(MAKE_C_IDENTIFIER "KELVORAN_LINKER_HAS${flag}" has)
      check_linker_flag(CXX "${flag}" ${has})
      if(${has})
        add_link_options("${flag}")
      endif()
    endif()
  endwhile()
endif()
