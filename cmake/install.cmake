# What an installation holds on Linux. scripts/package.sh turns it into the
# release packages.
include(GNUInstallDirs)
install(TARGETS ren_pairs renpairs_tree RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page and the tarballs' README carry the project's version; the Debian
# changelog is made from CHANGELOG.md.
configure_file(man/renpairs.1.in renpairs.1 @ONLY)
configure_file(man/renpairs-tree.1.in renpairs-tree.1 @ONLY)
configure_file(packaging/README.linux.in README.linux @ONLY) # for the tarballs
add_custom_command(
  OUTPUT changelog
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/debian-changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md > changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/scripts/debian-changelog.sh
  VERBATIM)

# Debian wants manual pages and changelogs compressed, reproducibly.
set(doc ${CMAKE_INSTALL_DATADIR}/doc/renpairs)
foreach(name renpairs.1 renpairs-tree.1 changelog)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/${name} > ${gz}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}
    VERBATIM)
  list(APPEND gzipped ${gz})
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${gzipped})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/renpairs.1.gz ${CMAKE_CURRENT_BINARY_DIR}/renpairs-tree.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc})
install(FILES LICENSE DESTINATION ${doc} RENAME copyright)
# The users' README, which the manual page points to for a tree of problems.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.linux DESTINATION ${doc} RENAME README)

# Scripts written for 1.x call the program, and man its page, by the old name.
set(old ren_in.txt_.in2)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(CREATE_LINK renpairs \"\${root}/${CMAKE_INSTALL_BINDIR}/${old}\" SYMBOLIC)
  file(CREATE_LINK renpairs.1.gz \"\${root}/${CMAKE_INSTALL_MANDIR}/man1/${old}.1.gz\" SYMBOLIC)
  message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_BINDIR}/${old} -> renpairs\")")
