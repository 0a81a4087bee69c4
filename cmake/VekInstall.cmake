# Installation: the programs, the desktop entry with its icon, the manual pages, the bash
# completion and the manuals; and the Debian package built from the same rules (CPack).
include(GNUInstallDirs)

install(TARGETS vekcli vekemu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(VEK_BUILD_UI)
  install(TARGETS veksim vekreport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/veksim.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/veksim.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/man/veksim.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/man/vekcli.1 ${CMAKE_SOURCE_DIR}/packaging/man/vekemu.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completion/vekcli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/tools/vekcli/vekcli.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/tools/vekemu/README.md RENAME vekemu.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package (scripts/package): its dependencies come from the programs' libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veksim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "veksim")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configure, test and update alarm annunciator panels over Modbus")
set(CPACK_PACKAGE_DESCRIPTION
    "veksim (windows), vekcli (command line) and vekemu (device emulator) for the alarm
annunciator panels, rack modules and RTU, over Modbus RTU and Modbus-TCP.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "veksim maintainers <veksim@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The installation itself is tested: into a scratch prefix, then the programs run from there.
# Only a build with the windows installs the whole application.
if(VEK_BUILD_TESTS AND VEK_BUILD_UI)
  add_test(NAME install.scratch_prefix
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-install ${CMAKE_BINARY_DIR})
  set_tests_properties(install.scratch_prefix PROPERTIES TIMEOUT 120)
endif()
