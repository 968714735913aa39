# Packages made with cpack from an installed tree: on Linux a Debian package
# of the tool and libraries, for Windows a zip of the DLL and its header.
# Name, version and summary come from project().
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "cdrreader developers")
set(CPACK_PACKAGE_CONTACT "cdrreader developers <cdrreader@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # Follows the summary line; cpack indents it as the control file wants.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The module finds the preview bitmap a CDR drawing carries and delivers
its rows to a conversion host. The package holds the module, its header, a
host library for programs that drive it, the cdrpreview tool, a
CMake package and a pkg-config file.")
  if(TARGET cdrqtimageformat)
    string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
With Qt 5 it holds an image-format plugin, through which every Qt program
opens a drawing's preview, and, with KDE Frameworks, a KIO thumbnail
plugin for Dolphin and the file dialogs.")
  endif()
  # Library dependencies are read off the binaries where dpkg-shlibdeps is
  # there to read them.
  find_program(CDR_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(CDR_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  if(TARGET pixbufloader-cdr)
    # gdk-pixbuf's package watches its loader folder with a dpkg file
    # trigger and rebuilds its loader cache when a package adds or removes
    # a loader there; the package names that trigger as well, so the cache
    # is refreshed on install and on removal.
    set(cdr_deb_triggers ${PROJECT_BINARY_DIR}/deb-control/triggers)
    file(WRITE ${cdr_deb_triggers} "activate-noawait /usr/${CDR_PIXBUF_LOADER_DIR}\n")
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${cdr_deb_triggers})
    string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
For GTK desktops it holds a gdk-pixbuf loader, so that image viewers open
drawings, and a thumbnailer entry, so that file managers show their
previews.")
  endif()
endif()

include(CPack)
