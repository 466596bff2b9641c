# The program's packages, made by CPack from what the install() rules install: a Debian package on
# Linux (cpack -G DEB, tools/make-deb.sh), and the Windows installer in the WIN32 branch below.
# Included from the top CMakeLists.txt after every install() rule.

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Look up customer invoices in the company database")
# Debian shows lines as they are, so they are kept under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Orvane shows the customer invoices of the company's accounting database on
Microsoft SQL Server, one at a time, with their lines, the incoming payment,
the credit notes tied to that payment and the internal reconciliations, and
finds an invoice by its number (folio) or by its customer. An invoice can be
printed, or exported as PDF or as CSV for spreadsheets.

The program reaches its database through ODBC (FreeTDS for SQL Server, or any
other ODBC driver) and keeps the password in the system's keychain. Its texts
are in Spanish.")
set(ORVANE_PACKAGE_MAINTAINER "Orvane maintainers <maintainers@orvane.com>"
    CACHE STRING "Name and mail address of whoever answers for the packages")
set(CPACK_PACKAGE_CONTACT "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The Windows installer (NSIS): Orvane-<version>-win64.exe puts everything app/ installs (the
  # program, Qt's libraries and plugins, Qt's Spanish texts) in one folder under Program Files, with
  # two Start-menu entries and an uninstaller; /S installs without a question. Its texts are Spanish:
  # our copy of CPack's template (packaging/windows) has no other language.
  list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_NAME Orvane)
  set(CPACK_PACKAGE_FILE_NAME "Orvane-${PROJECT_VERSION}-win64")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Orvane)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Orvane)
  set(CPACK_NSIS_PACKAGE_NAME Orvane)
  set(CPACK_NSIS_DISPLAY_NAME Orvane)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/app/resources/orvane.ico)
  set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/app/resources/orvane.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME orvane.exe)
  set(CPACK_NSIS_UNINSTALL_NAME Desinstalar)
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # The program sits at the folder's top, not in bin\, as Windows programs do.
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_PACKAGE_EXECUTABLES orvane Orvane)
  set(connection_entry "Conexión con la base de datos.lnk")
  # CPack writes these into a CMake file of its own, read once more: a backslash for NSIS is four here.
  set(CPACK_NSIS_CREATE_ICONS_EXTRA
      "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\${connection_entry}' '$INSTDIR\\\\orvane.exe' '--conexion' '$INSTDIR\\\\orvane.exe' 0")
  set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\${connection_entry}'")
else()
  # What a Linux desktop wants besides the program, its desktop entry and its icons (app/): the
  # software centres' entry, the manual page and, for Debian's tools, the copyright and changelog.
  set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})
  set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
  file(MAKE_DIRECTORY ${generated_dir})
  # Compressed while configuring, so that packing needs no build target besides the program; -n
  # keeps the file's name and time out of the archive, so the package is the same from build to
  # build.
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_PACKAGE_MAINTAINER}")
  configure_file(${packaging_dir}/changelog ${generated_dir}/changelog @ONLY)
  configure_file(${packaging_dir}/orvane.1 ${generated_dir}/orvane.1 COPYONLY)
  foreach(page changelog orvane.1)
    execute_process(COMMAND gzip -9nf ${generated_dir}/${page} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  install(FILES ${packaging_dir}/com.orvane.orvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${generated_dir}/orvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${packaging_dir}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane)
  # A package whose version has no Debian revision is native: its changelog is changelog.gz.
  install(FILES ${generated_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # orvane_<version>_amd64.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the program links, from the binary (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What it loads by name, which dpkg-shlibdeps cannot see. The free Tahoma (fonts-wine) is a
  # dependency: the window's layout is measured in it, and in the fallback font its labels are cut
  # short, which a system that leaves recommendations out would otherwise show. The ODBC drivers
  # for SQL Server (FreeTDS) and PostgreSQL and Qt's translations of its own dialogs and buttons
  # are recommended: without them the program still opens its window. The xcb platform plugin comes
  # with libqt6gui6 on Debian 12 and Ubuntu, so that needs nothing here.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc, odbc-postgresql, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
