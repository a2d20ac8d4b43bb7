# What Debian asks of the package beside the programs: the licence as a
# machine-readable copyright file, the newest release notes as the native
# package's changelog.gz, and the one lintian override we accept. Included
# from the top CMakeLists.txt's CPack block (host trees only).
set(TOBRIN_DEB_DOC ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
set(TOBRIN_DEB_DIR ${PROJECT_BINARY_DIR}/debian)

# One copy of the licence text: LICENSE, reworded here in Debian's format.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines ENCODING UTF-8)
list(REMOVE_AT licence_lines 0 1)  # "MIT License" and its copyright line
set(licence_text "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    string(APPEND licence_text " .\n")
  else()
    string(APPEND licence_text " ${line}\n")
  endif()
endforeach()
file(WRITE ${TOBRIN_DEB_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tobrin

Files: *
Copyright: 2026 the tobrin developers
License: Expat
Comment: The MIT License, as in the source tree's LICENSE.

License: Expat
${licence_text}")

file(WRITE ${TOBRIN_DEB_DIR}/lintian-overrides
"# There is no project mail address yet; CPACK_PACKAGE_CONTACT names this
# placeholder, as maintainer and in the changelog's trailer, until there is
# one, and then these overrides go.
${CPACK_PACKAGE_NAME}: bogus-mail-host Maintainer tobrin@localhost
${CPACK_PACKAGE_NAME}: bogus-mail-host-in-debian-changelog tobrin@localhost *
")

# changelog.gz from CHANGELOG.md's newest section, compressed as Debian
# wants it (-9, no name or time stamp inside).
set(TOBRIN_DEB_CHANGELOG ${TOBRIN_DEB_DIR}/changelog.gz)
add_custom_command(OUTPUT ${TOBRIN_DEB_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
          -DVERSION=${PROJECT_VERSION} -DPACKAGE=${CPACK_PACKAGE_NAME}
          "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" -DOUT=${TOBRIN_DEB_DIR}/changelog
          -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
  COMMAND gzip -9 -n -f ${TOBRIN_DEB_DIR}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
  COMMENT "Making the package's changelog.gz from CHANGELOG.md"
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${TOBRIN_DEB_CHANGELOG})

install(FILES ${TOBRIN_DEB_DIR}/copyright ${TOBRIN_DEB_CHANGELOG} DESTINATION ${TOBRIN_DEB_DOC})
install(FILES ${TOBRIN_DEB_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})
