# Installing on Linux: the two programs and the web view module, the interface, the launcher, the AppStream metadata,
# the icon in the hicolor theme and the manual page (cmake --install, with DESTDIR and any
# prefix); the .deb package (cpack); and the per-user installer TarvelleSetup-VERSION.run,
# which the self-updater downloads.
set(TARVELLE_APP_ID io.github.tarvelle.tarvelle)
set(TARVELLE_MAINTAINER "Tarvelle developers <packages@tarvelle.invalid>" CACHE STRING
  "Maintainer of the .deb package, also named in its copyright file and changelog")
set(TARVELLE_RELEASE_DATE 2026-12-20)
set(TARVELLE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(TARVELLE_PACKAGING ${CMAKE_SOURCE_DIR}/packaging/linux)
set(TARVELLE_GENERATED ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS tarvelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tarvelle-window RUNTIME DESTINATION ${TARVELLE_INSTALL_WINDOW_DIR})
# The window program loads its web view from beside itself.
install(TARGETS tarvelle-webview LIBRARY DESTINATION ${TARVELLE_INSTALL_WINDOW_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/ui/ DESTINATION ${TARVELLE_INSTALL_UI_DIR})

# The icon theme's pictures, drawn by the program's own icon code.
add_executable(tarvelle-make-icons ${TARVELLE_PACKAGING}/make_icons.cpp)
target_link_libraries(tarvelle-make-icons PRIVATE tarvelle_core)
target_compile_options(tarvelle-make-icons PRIVATE ${TARVELLE_WARNINGS})
set(TARVELLE_ICONS ${TARVELLE_GENERATED}/hicolor)
set(icon_outputs ${TARVELLE_ICONS}/scalable/apps/tarvelle.svg)
foreach(size ${TARVELLE_ICON_SIZES})
  list(APPEND icon_outputs ${TARVELLE_ICONS}/${size}x${size}/apps/tarvelle.png)
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
  COMMAND tarvelle-make-icons ${TARVELLE_ICONS} ${TARVELLE_ICON_SIZES}
  DEPENDS tarvelle-make-icons
  COMMENT "Drawing the icon for the icon theme")
add_custom_target(tarvelle_icons ALL DEPENDS ${icon_outputs})
install(DIRECTORY ${TARVELLE_ICONS} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Launcher, AppStream metadata and manual page (compressed, as Debian keeps them).
configure_file(${TARVELLE_PACKAGING}/${TARVELLE_APP_ID}.metainfo.xml.in
  ${TARVELLE_GENERATED}/${TARVELLE_APP_ID}.metainfo.xml @ONLY)
configure_file(${TARVELLE_PACKAGING}/tarvelle.1.in ${TARVELLE_GENERATED}/man/tarvelle.1 @ONLY)
add_custom_command(OUTPUT ${TARVELLE_GENERATED}/man/tarvelle.1.gz
  COMMAND gzip -9 -n -k -f ${TARVELLE_GENERATED}/man/tarvelle.1
  DEPENDS ${TARVELLE_GENERATED}/man/tarvelle.1
  COMMENT "Compressing the manual page")
add_custom_target(tarvelle_man ALL DEPENDS ${TARVELLE_GENERATED}/man/tarvelle.1.gz)
install(FILES ${TARVELLE_PACKAGING}/tarvelle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TARVELLE_GENERATED}/${TARVELLE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TARVELLE_GENERATED}/man/tarvelle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright (machine-readable, as Debian reads it) and the changelog, compressed, in the
# package's documentation folder.
configure_file(${TARVELLE_PACKAGING}/copyright.in ${TARVELLE_GENERATED}/doc/copyright @ONLY)
configure_file(${TARVELLE_PACKAGING}/changelog.in ${TARVELLE_GENERATED}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${TARVELLE_GENERATED}/doc/changelog.gz
  COMMAND gzip -9 -n -k -f ${TARVELLE_GENERATED}/doc/changelog
  DEPENDS ${TARVELLE_GENERATED}/doc/changelog
  COMMENT "Compressing the changelog")
add_custom_target(tarvelle_changelog ALL DEPENDS ${TARVELLE_GENERATED}/doc/changelog.gz)
install(FILES ${TARVELLE_GENERATED}/doc/copyright ${TARVELLE_GENERATED}/doc/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The per-user installer: only a program that updates itself needs one.
if(TARVELLE_SELF_UPDATE)
  find_program(TARVELLE_MAKESELF makeself)
  if(TARVELLE_MAKESELF)
    # The installer's one-step swap of the old and the new version; it stays in the archive.
    add_executable(tarvelle-setup-exchange ${TARVELLE_PACKAGING}/exchange.c)
    target_compile_options(tarvelle-setup-exchange PRIVATE ${TARVELLE_WARNINGS})
    set(TARVELLE_SETUP ${CMAKE_BINARY_DIR}/TarvelleSetup-${PROJECT_VERSION}.run)
    file(GLOB_RECURSE ui_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
    add_custom_command(OUTPUT ${TARVELLE_SETUP}
      COMMAND ${TARVELLE_PACKAGING}/make-setup.sh ${TARVELLE_SETUP} ${PROJECT_VERSION}
        $<TARGET_FILE:tarvelle> $<TARGET_FILE:tarvelle-window> $<TARGET_FILE:tarvelle-webview> ${CMAKE_SOURCE_DIR}/ui
        ${TARVELLE_ICONS}/256x256/apps/tarvelle.png $<TARGET_FILE:tarvelle-setup-exchange>
      DEPENDS tarvelle tarvelle-window tarvelle-webview tarvelle-setup-exchange ${ui_files}
        ${TARVELLE_ICONS}/256x256/apps/tarvelle.png
        ${TARVELLE_PACKAGING}/make-setup.sh ${TARVELLE_PACKAGING}/setup.sh.in
      COMMENT "Building the per-user installer TarvelleSetup-${PROJECT_VERSION}.run")
    add_custom_target(tarvelle_setup ALL DEPENDS ${TARVELLE_SETUP})
  else()
    message(WARNING "makeself was not found: TarvelleSetup-${PROJECT_VERSION}.run, the installer the "
                    "self-updater downloads, is not built (scripts/setup.sh installs makeself)")
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
