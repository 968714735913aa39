# Packages made with cpack from an installed tree: on Linux Debian packages
# split the way distributions split image codecs, for Windows a zip of the
# DLL and its header. Name and version come from project(); each package
# has its own summary and description.
#
#   libcdrreader0          the shared module and picture library (lib)
#   libcdrreader-dev       headers, static libraries, CMake and pkg-config files (dev)
#   cdrpreview             the tool and its manual page (cli)
#   cdrreader-gdk-pixbuf   the gdk-pixbuf loader and its thumbnailer entry (gtk)
#   cdrreader-qt5          the Qt 5 image plugin (qt5)
#   cdrreader-qt6          the Qt 6 image plugin (qt6)
#   cdrreader-kio          the KIO thumbnail plugin (kio)
#   cdrview                the viewer, its desktop entry, icon and manual page (viewer)
#
# Each depends on what its files use: dpkg-shlibdeps reads the binaries, and
# the packages that need the module depend on its package at this version.
# The packages hold the tree as installed under /usr, so their build is
# configured for /usr (the package preset, or -DCMAKE_INSTALL_PREFIX=/usr):
# the library folders follow the prefix (lib/<multiarch> under /usr only),
# and cpack refuses a build configured for another one.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "cdrreader developers")
# The project has no mail domain of its own: whoever builds packages to
# hand out sets the address people should write to. The default's ".invalid"
# domain never resolves, so mail cannot go astray to somebody else's.
set(CDR_PACKAGE_CONTACT "cdrreader developers <maintainers@cdrreader.invalid>" CACHE STRING
  "The Maintainer of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${CDR_PACKAGE_CONTACT}")
# Each package's description starts with its own summary line: the
# project's summary stays empty, since cpack would put it before every one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT lib)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# cpack reads these when it runs (CPACK_ variables reach it): it refuses Debian packages of a build
# configured for another prefix than /usr.
set(CPACK_CDR_CONFIGURED_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake)

# The components that this build has something for, in package order.
set(cdr_deb_components lib dev)
foreach(component_target IN ITEMS cli:cdrpreview gtk:pixbufloader-cdr qt5:cdrqtimageformat
    qt6:cdrqt6imageformat kio:cdrthumbnail viewer:cdrview)
  string(REPLACE ":" ";" component_target "${component_target}")
  list(GET component_target 0 component)
  list(GET component_target 1 target)
  if(TARGET ${target})
    list(APPEND cdr_deb_components ${component})
  endif()
endforeach()
set(CPACK_COMPONENTS_ALL ${cdr_deb_components})

set(cdr_module_depends "libcdrreader0 (= ${PROJECT_VERSION})")

# A package of a component: its name, section, dependencies beyond what
# dpkg-shlibdeps finds, and description (the first line its summary).
function(cdr_deb_package component name section depends description)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  if(depends)
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  endif()
  set(CPACK_DEBIAN_${upper}_PACKAGE_SHLIBDEPS ON PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${description}" PARENT_SCOPE)
endfunction()

cdr_deb_package(lib libcdrreader0 libs ""
"preview reader for CDR drawings (shared libraries)
The reader module finds the preview bitmap a CDR drawing carries and
delivers its rows to a conversion host through three exported entry
points; the picture library, on it, opens a drawing from a file, memory
or callbacks, describes its preview or says why there is none, and
delivers the picture the right way up, whole, in bands or scaled.
.
This package holds both shared libraries, which programs using them need.")

cdr_deb_package(dev libcdrreader-dev libdevel "${cdr_module_depends}"
"preview reader for CDR drawings (development files)
The reader module finds the preview bitmap a CDR drawing carries; the
picture library opens drawings and delivers their previews to
applications.
.
This package holds what building against them takes: the headers (the
module's, and the picture library's C and C++ APIs), the static picture
and host libraries, the CMake package (find_package(cdrreader)) and the
pkg-config files cdrreader and cdrpicture.")

cdr_deb_package(cli cdrpreview graphics "${cdr_module_depends}"
"turn the previews of CDR drawings into PNG, BMP or PPM pictures
cdrpreview writes the preview picture each CDR drawing carries as a PNG,
BMP or PPM file, whole or as a thumbnail, and describes previews, as text
or as JSON, one line a file. It takes many drawings at once, folders
included, and never leaves a half-written picture.")

cdr_deb_package(gtk cdrreader-gdk-pixbuf graphics "${cdr_module_depends}"
"CDR drawing previews for GTK applications (gdk-pixbuf loader)
A gdk-pixbuf loader for the preview pictures CDR drawings carry, so that
image viewers, file dialogs and every other program that reads pictures
through gdk-pixbuf open drawings; its thumbnailer entry lets GNOME's and
Xfce's file managers show their previews as thumbnails.")

cdr_deb_package(qt5 cdrreader-qt5 libs "${cdr_module_depends}"
"CDR drawing previews for Qt 5 applications (image format plugin)
A Qt 5 image format plugin for the preview pictures CDR drawings carry, so
that every Qt 5 program that reads pictures with QImageReader opens
drawings, recognised by their content.")

cdr_deb_package(qt6 cdrreader-qt6 libs "${cdr_module_depends}"
"CDR drawing previews for Qt 6 applications (image format plugin)
A Qt 6 image format plugin for the preview pictures CDR drawings carry, so
that every Qt 6 program that reads pictures with QImageReader opens
drawings, recognised by their content.")

cdr_deb_package(kio cdrreader-kio kde "${cdr_module_depends}"
"CDR drawing thumbnails for KDE (KIO thumbnail plugin)
A KIO thumbnail plugin for CDR drawings: Dolphin, Konqueror and KDE's file
dialogs show the preview picture each drawing carries as its thumbnail.")

cdr_deb_package(viewer cdrview graphics "${cdr_module_depends}, cdrreader-qt5 (= ${PROJECT_VERSION})"
"viewer for the previews of CDR drawings
cdrview shows the preview picture a CDR drawing carries in a window, with
a description of it, or says why the drawing has none to show. It reads
drawings through the Qt 5 image plugin (cdrreader-qt5).")

# The shlibs file of both shared libraries is written here rather than
# generated by cpack, which would look for a soname in the plug-ins too;
# ldconfig runs by dpkg's trigger. (cpack still writes postinst and postrm
# scripts that call ldconfig as well.)
set(cdr_deb_lib_control ${PROJECT_BINARY_DIR}/deb-control/lib)
file(WRITE ${cdr_deb_lib_control}/shlibs
  "libcdrreader ${PROJECT_VERSION_MAJOR} libcdrreader0 (>= ${PROJECT_VERSION})\n"
  "libcdrpicture ${PROJECT_VERSION_MAJOR} libcdrreader0 (>= ${PROJECT_VERSION})\n")
file(WRITE ${cdr_deb_lib_control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${cdr_deb_lib_control}/shlibs ${cdr_deb_lib_control}/triggers)

if(TARGET pixbufloader-cdr)
  # gdk-pixbuf's package watches its loader folder with a dpkg file trigger
  # and rebuilds its loader cache when a package adds or removes a loader
  # there; the loader's package names that trigger as well, so the cache is
  # refreshed on install and on removal.
  set(cdr_deb_triggers ${PROJECT_BINARY_DIR}/deb-control/gtk/triggers)
  file(WRITE ${cdr_deb_triggers} "activate-noawait /usr/${CDR_PIXBUF_LOADER_DIR}\n")
  set(CPACK_DEBIAN_GTK_PACKAGE_CONTROL_EXTRA ${cdr_deb_triggers})
endif()

# dpkg-shlibdeps follows the binaries' run paths into their own package;
# the module lies in another package, so it is looked for where it was built
# (its package's dependency is stated above).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)

# Each package carries its copyright file, in Debian's machine-readable
# form, and a changelog, as Debian policy asks of every package.
set(cdr_deb_docs ${PROJECT_BINARY_DIR}/deb-docs)
file(WRITE ${cdr_deb_docs}/copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: 2026 The cdrreader developers
License: ${CDR_LICENSE_SPDX}

License: ${CDR_LICENSE_SPDX}
")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE cdr_license_lines)
list(REMOVE_AT cdr_license_lines 0)  # the licence's name, given above
foreach(line IN LISTS cdr_license_lines)
  if(line STREQUAL "")
    file(APPEND ${cdr_deb_docs}/copyright " .\n")
  else()
    file(APPEND ${cdr_deb_docs}/copyright " ${line}\n")
  endif()
endforeach()
# A native package's changelog, made from this version by
# cmake/deb_changelog.cmake at install time, compressed as policy wants.
foreach(component IN LISTS cdr_deb_components)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${cdr_deb_docs}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component}
    EXCLUDE_FROM_ALL)
  install(CODE "set(CDR_DEB_PACKAGE ${package})
    set(CDR_DEB_VERSION ${PROJECT_VERSION})
    set(CDR_DEB_MAINTAINER \"${CPACK_PACKAGE_CONTACT}\")
    set(CDR_DEB_CHANGELOG \"${PROJECT_SOURCE_DIR}/CHANGELOG.md\")
    set(CDR_DEB_OUT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/${package}/changelog.gz\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/deb_changelog.cmake\")"
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
