# Install rules. On Linux: the module (shared, versioned), its header, the
# product host library and headers (streams, plain services, sessions; the
# test host is never installed), the picture library (shared, versioned,
# and static) and its headers, the cdrpreview tool and its man page, a
# CMake package (find_package(cdrreader CONFIG) gives cdrreader::cdrreader,
# cdrreader::host and cdrreader::picture) and pkg-config files for the
# module and the picture library. For Windows: the DLL and its header.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every rule names the component, and so the Debian package, it belongs to:
# lib (the shared module and picture library), dev (headers, static
# libraries, the CMake and pkg-config files), cli (the tool, its man page,
# and, where the system has none, a MIME type for drawings), gtk (the
# gdk-pixbuf loader and its thumbnailer entry), qt5 and qt6 (the Qt image
# plugins), kio (the KIO thumbnail plugin) and viewer (cdrview, its desktop
# entry, icon and manual page). cmake/packaging.cmake makes a package of each.
install(FILES ${PROJECT_SOURCE_DIR}/include/cdrreader.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

if(WIN32)
  install(TARGETS cdrreader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib)
  return()
endif()

set(cdr_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/cdrreader)

# Manual pages are installed compressed, as Debian policy asks; they are
# compressed again whenever the page changes.
function(cdr_install_manual page component)
  get_filename_component(name ${page} NAME)
  set(compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  execute_process(COMMAND gzip -9n -c ${page} OUTPUT_FILE ${compressed} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${page}")
  endif()
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# Shared libraries are not executable (Debian policy 8.1).
set(cdr_library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS cdrreader EXPORT cdrreaderTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} PERMISSIONS ${cdr_library_permissions}
    COMPONENT lib NAMELINK_COMPONENT dev)

if(TARGET cdrhost)
  set_target_properties(cdrhost PROPERTIES EXPORT_NAME host)
  install(TARGETS cdrhost EXPORT cdrreaderTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/cdrhost
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
endif()

# The picture library for applications, as Debian has public libraries: a
# shared library with its soname (libcdrpicture.so.MAJOR, which records the
# C++ runtime it needs, so that C programs link it as they link any C
# library) in the package of the module, whose soname changes with it, and
# the static archive beside it in the development files. The shared one is
# made of the archive's objects (position-independent already) and the
# module's header analysis; the host library goes inside it; only the C and
# C++ APIs leave it (cmake/cdrpicture.map). In the tree, the tool and the
# plug-ins link the archive.
if(TARGET cdrpicture)
  add_library(cdrpicture_shared SHARED $<TARGET_OBJECTS:cdrpicture> $<TARGET_OBJECTS:cdrpreviewfacts>)
  target_include_directories(cdrpicture_shared PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/picture/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(cdrpicture_shared PRIVATE cdrhost)
  target_link_options(cdrpicture_shared PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/cdrpicture.map -Wl,--no-undefined -Wl,--as-needed)
  set_property(TARGET cdrpicture_shared APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cdrpicture.map)
  # It finds the module beside itself, as the tool and the plug-ins do,
  # wherever the tree is installed or unpacked.
  set_target_properties(cdrpicture_shared PROPERTIES
    INSTALL_RPATH "$ORIGIN"
    OUTPUT_NAME cdrpicture
    EXPORT_NAME picture
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINKER_LANGUAGE CXX)
  install(TARGETS cdrpicture_shared EXPORT cdrreaderTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} PERMISSIONS ${cdr_library_permissions}
      COMPONENT lib NAMELINK_COMPONENT dev)
  install(TARGETS cdrpicture ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(FILES
    ${PROJECT_SOURCE_DIR}/picture/include/cdrpicture.h
    ${PROJECT_SOURCE_DIR}/picture/include/cdrpicture.hpp
    ${PROJECT_SOURCE_DIR}/picture/include/cdrpicture_scaler.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
endif()

if(TARGET cdrpreview)
  # Finds the module beside itself wherever the tree is installed or unpacked.
  file(RELATIVE_PATH cdr_bin_to_lib
    /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(cdrpreview PROPERTIES INSTALL_RPATH "$ORIGIN/${cdr_bin_to_lib}")
  install(TARGETS cdrpreview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  cdr_install_manual(${PROJECT_SOURCE_DIR}/docs/cdrpreview.1 cli)
endif()

# GTK desktops: the gdk-pixbuf loader in gdk-pixbuf's module folder under
# the prefix (it finds the module through its run path, as the tool does;
# OPTIONAL, so a build of chosen targets alone still installs), and its
# thumbnailer entry, share/thumbnailers/cdrreader-gdk-pixbuf.thumbnailer
# (gdk-pixbuf-thumbnailer through the loader). It is the one entry for
# drawings: GNOME's factory takes, for each type, the first entry it reads
# that names it, in an order the file system decides, so two would leave
# the choice to chance.
if(TARGET pixbufloader-cdr)
  file(RELATIVE_PATH cdr_loader_to_lib /prefix/${CDR_PIXBUF_LOADER_DIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(pixbufloader-cdr PROPERTIES INSTALL_RPATH "$ORIGIN/${cdr_loader_to_lib}")
  install(TARGETS pixbufloader-cdr OPTIONAL LIBRARY DESTINATION ${CDR_PIXBUF_LOADER_DIR}
    PERMISSIONS ${cdr_library_permissions} COMPONENT gtk)
  install(FILES ${CDR_THUMBNAILER_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers COMPONENT gtk)
  # Where the system's MIME database knows no type for drawings, file
  # managers would type none as a drawing and the entry would never run:
  # the loader's package brings a definition of its own.
  if(CDR_MIME_FALLBACK)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/cdrreader-mime.xml
      DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME cdrreader.xml COMPONENT gtk)
  endif()
endif()

# Qt and KDE, each in a component of its own (and so a package of its
# own): qt5 the Qt 5 image-format plugin, qt6 the Qt 6 one, each in its Qt's
# plugin folder under the prefix (CDR_QT_PLUGIN_DIR, CDR_QT6_PLUGIN_DIR, set
# in qt/); kio the KIO thumbnail plugin below Qt 5's; viewer cdrview with
# its desktop entry, icon and manual page. OPTIONAL: a build of chosen
# targets alone can still be installed without them.
if(TARGET cdrqtimageformat)
  install(TARGETS cdrqtimageformat OPTIONAL LIBRARY DESTINATION ${CDR_QT_PLUGIN_DIR}/imageformats
    PERMISSIONS ${cdr_library_permissions} COMPONENT qt5)
endif()
if(TARGET cdrqt6imageformat)
  install(TARGETS cdrqt6imageformat OPTIONAL LIBRARY DESTINATION ${CDR_QT6_PLUGIN_DIR}/imageformats
    PERMISSIONS ${cdr_library_permissions} COMPONENT qt6)
endif()
if(TARGET cdrthumbnail)
  install(TARGETS cdrthumbnail OPTIONAL LIBRARY DESTINATION ${CDR_QT_PLUGIN_DIR}/kf5/thumbcreator
    PERMISSIONS ${cdr_library_permissions} COMPONENT kio)
endif()
if(TARGET cdrview)
  # Finds the module beside itself, as cdrpreview does.
  file(RELATIVE_PATH cdr_bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(cdrview PROPERTIES INSTALL_RPATH "$ORIGIN/${cdr_bin_to_lib}")
  install(TARGETS cdrview OPTIONAL RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT viewer)
  install(FILES ${CDR_VIEWER_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT viewer)
  install(FILES ${CDR_VIEWER_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT viewer)
  cdr_install_manual(${PROJECT_SOURCE_DIR}/docs/cdrview.1 viewer)
endif()

install(EXPORT cdrreaderTargets NAMESPACE cdrreader:: DESTINATION ${cdr_package_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cdrreaderConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cdrreaderConfig.cmake
  INSTALL_DESTINATION ${cdr_package_dir})
# The soname carries the major version, so the package promises the same.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cdrreaderConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cdrreaderConfig.cmake ${PROJECT_BINARY_DIR}/cdrreaderConfigVersion.cmake
  DESTINATION ${cdr_package_dir} COMPONENT dev)

# The .pc files name the prefix they are installed under, as pkg-config
# prints it (it keeps a path relative to the file's folder as it is, ../
# and all): each is written when it is installed, so that a staging prefix
# and the package's /usr each get theirs.
set(cdr_pc_files cdrreader)
if(TARGET cdrpicture)
  list(APPEND cdr_pc_files cdrpicture)
endif()
foreach(pc IN LISTS cdr_pc_files)
  set(cdr_pc_prefix "@cdr_pc_prefix@")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc.in @ONLY)
  install(CODE "set(cdr_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc.in\" \"${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc\" @ONLY)"
    COMPONENT dev)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()
