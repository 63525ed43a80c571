# Where an installation puts each part (GNU install folders), and the same places relative to
# the main program, so that an installed program finds the rest wherever its prefix lies.
include(GNUInstallDirs)
set(TARVELLE_INSTALL_WINDOW_DIR "${CMAKE_INSTALL_LIBEXECDIR}/tarvelle")
set(TARVELLE_INSTALL_UI_DIR "${CMAKE_INSTALL_DATADIR}/tarvelle/ui")
foreach(part WINDOW UI)
  if(IS_ABSOLUTE "${TARVELLE_INSTALL_${part}_DIR}")
    set(full "${TARVELLE_INSTALL_${part}_DIR}")
  else()
    set(full "${CMAKE_INSTALL_PREFIX}/${TARVELLE_INSTALL_${part}_DIR}")
  endif()
  file(RELATIVE_PATH TARVELLE_REL_${part}_DIR "${CMAKE_INSTALL_FULL_BINDIR}" "${full}")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/src/app/linux/install_layout.h.in
  ${CMAKE_BINARY_DIR}/generated/app/linux/install_layout.h @ONLY)
