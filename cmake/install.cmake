# What an installation holds. scripts/package.sh turns it into the release
# packages: a .deb, a static Linux tarball and a Windows zip.
include(GNUInstallDirs)
if(WIN32)
  install(TARGETS ren_pairs RUNTIME DESTINATION .)
  return()
endif()

install(TARGETS ren_pairs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants manual pages and changelogs compressed, reproducibly.
set(doc ${CMAKE_INSTALL_DATADIR}/doc/ren-pairs)
foreach(file man/ren_in.txt_.in2.1 packaging/changelog)
  get_filename_component(name ${file} NAME)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${file} > ${gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/${file}
    VERBATIM)
  list(APPEND gzipped ${gz})
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${gzipped})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ren_in.txt_.in2.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc})
install(FILES LICENSE DESTINATION ${doc} RENAME copyright)
