# Install rules beyond the program, and CPack: a .deb on Linux, a .zip for Windows.
if(WIN32)
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  # Debian wants manual pages compressed, reproducibly.
  set(man_page ${CMAKE_CURRENT_BINARY_DIR}/ren_in.txt_.in2.1.gz)
  add_custom_command(
    OUTPUT ${man_page}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/man/ren_in.txt_.in2.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/ren_in.txt_.in2.1
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ren-pairs RENAME copyright)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_PACKAGE_NAME ren-pairs)
set(CPACK_PACKAGE_VENDOR "The ren_in.txt_.in2 authors")
set(CPACK_PACKAGE_CONTACT "ren_in.txt_.in2 maintainers <maintainers@ren-pairs.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Run in a directory of numbered pairs k.in.txt and k.out.txt, it reads the\
 pair count from standard input, writes the manifest .info and renames every\
 file to .k.in and .k.out, atomically and never replacing an existing file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
include(CPack)
