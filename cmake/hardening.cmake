# What Debian's hardening=+all gives, for every optimised Linux build with GCC
# or Clang; the Windows program keeps ASLR and DEP. REN_STATIC links the
# program alone, as a static PIE, for a tarball that runs on any Linux.
option(REN_HARDEN "Harden optimised builds" ON)
option(REN_STATIC "Link the program statically" OFF)

if(NOT REN_HARDEN OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  return()
endif()

if(MINGW)
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -D_FORTIFY_SOURCE=2 -fPIE
                      -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  if(REN_STATIC)
    add_link_options(-static-pie)
  else()
    add_link_options(-pie)
  endif()
endif()

# Builds in different directories give the same bytes.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
