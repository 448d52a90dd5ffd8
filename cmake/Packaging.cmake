# What the two Debian packages hold, and CPack's settings for them: `resistra` (the command line,
# the option and its libraries, the emulators, examples, docs, manual pages, bash completion) and
# `resistra-gui` (the windows: labora's GUI plugin, the option's windows plugin, box_monitor, the
# desktop entries and icons). `cpack` in a build folder makes both (scripts/package.sh).
include(GNUInstallDirs)

set(_shipped_programs labora rbx200-emu rbm-emu canbusd regsvr)
set(_shipped_libraries Resistra ResistraOption Nodelink port platform)
set(_gui_libraries ResistraWindows LaboraGui)

# The libraries go to the project's own folder in the system's library folder (multiarch on
# Debian). The loader does not search it, so every shipped program and library carries it as its
# RUNPATH, an absolute one: labora runs from a copy in the install tree and loads the copy of the
# option there, whose own folders are no guide. The build's RUNPATH is not installed.
set_target_properties(${_shipped_programs} ${_shipped_libraries} box_monitor ${_gui_libraries} PROPERTIES
                      INSTALL_RPATH "${RESISTRA_PACKAGE_PREFIX}/${RESISTRA_INSTALL_LIBDIR}")
install(TARGETS ${_shipped_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT resistra)
install(TARGETS ${_shipped_libraries} LIBRARY DESTINATION ${RESISTRA_INSTALL_LIBDIR} COMPONENT resistra)
install(TARGETS box_monitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
install(TARGETS ${_gui_libraries} LIBRARY DESTINATION ${RESISTRA_INSTALL_LIBDIR} COMPONENT gui)

install(FILES examples/demo.seq examples/sample-model.txt examples/Resistra.ini examples/rbm-datamap.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/resistra/examples COMPONENT resistra)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/resistra COMPONENT resistra)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/resistra/docs COMPONENT resistra
        PATTERN "ui" EXCLUDE PATTERN "*.png" EXCLUDE)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/resistra COMPONENT resistra)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/resistra-gui COMPONENT gui)
install(FILES packaging/labora.bash-completion RENAME labora
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT resistra)

# Manual pages, with the version filled in and compressed as Debian keeps them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(_man_pages)
foreach(_page labora rbx200-emu rbm-emu canbusd regsvr box_monitor)
  set(VERSION ${PROJECT_VERSION})
  configure_file(packaging/man/${_page}.1 ${CMAKE_BINARY_DIR}/man/${_page}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${_page}.1.gz
                     COMMAND ${GZIP_PROGRAM} -9nkf ${CMAKE_BINARY_DIR}/man/${_page}.1
                     DEPENDS ${CMAKE_BINARY_DIR}/man/${_page}.1 VERBATIM)
  list(APPEND _man_pages ${CMAKE_BINARY_DIR}/man/${_page}.1.gz)
  if(_page STREQUAL box_monitor)
    install(FILES ${CMAKE_BINARY_DIR}/man/${_page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
  else()
    install(FILES ${CMAKE_BINARY_DIR}/man/${_page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT resistra)
  endif()
endforeach()
add_custom_target(resistra_man_pages ALL DEPENDS ${_man_pages})

install(FILES packaging/desktop/resistra-labora.desktop packaging/desktop/resistra-box-monitor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
install(FILES packaging/desktop/resistra-labora.svg packaging/desktop/resistra-box-monitor.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)

# The shipped targets alone, for scripts/package.sh.
add_custom_target(resistra_shipped DEPENDS ${_shipped_programs} ${_shipped_libraries} box_monitor ${_gui_libraries}
                  resistra_man_pages)

# CPack installs what is built; it does not build everything first (package.sh builds the shipped
# targets alone).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME resistra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Resistra")
set(CPACK_PACKAGE_CONTACT "Resistra developers <resistra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Electrical transport measurements for a cryostat platform")
set(CPACK_PACKAGING_INSTALL_PREFIX ${RESISTRA_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL resistra gui)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The GUI package's libraries need the command line package's: dpkg-shlibdeps finds them here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_RESISTRA_PACKAGE_NAME resistra)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME resistra-gui)
set(CPACK_COMPONENT_RESISTRA_DESCRIPTION
    "Resistra: van der Pauw resistivity, Hall effect, carrier density and mobility\n"
    "The option library, the command-line host labora (run, console, export), the emulators and\n"
    "the examples; it needs no desktop.")
set(CPACK_COMPONENT_GUI_DESCRIPTION
    "Resistra windows: labora --gui, labora plot and box_monitor\n"
    "The windows of labora and of the option, and the switch box's service program.")
set(CPACK_COMPONENT_GUI_DEPENDS resistra)
set(CPACK_DEBIAN_RESISTRA_PACKAGE_SECTION science)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION science)
include(CPack)
