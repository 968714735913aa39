# Install rules. On Linux: the module (shared, versioned), its header, the
# product host library and headers (streams, plain services, sessions; the
# test host is never installed), the picture library and its headers,
# the cdrpreview tool and its man page, a CMake package
# (find_package(cdrreader CONFIG) gives cdrreader::cdrreader,
# cdrreader::host and cdrreader::picture) and pkg-config files for the
# module and the picture library. For Windows: the DLL and its header.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES ${PROJECT_SOURCE_DIR}/include/cdrreader.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(WIN32)
  install(TARGETS cdrreader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  return()
endif()

set(cdr_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/cdrreader)

install(TARGETS cdrreader EXPORT cdrreaderTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

if(TARGET cdrhost)
  set_target_properties(cdrhost PROPERTIES EXPORT_NAME host)
  install(TARGETS cdrhost EXPORT cdrreaderTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/cdrhost
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

if(TARGET cdrpicture)
  set_target_properties(cdrpicture PROPERTIES EXPORT_NAME picture)
  install(TARGETS cdrpicture EXPORT cdrreaderTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES
    ${PROJECT_SOURCE_DIR}/picture/include/cdrpicture.h
    ${PROJECT_SOURCE_DIR}/picture/include/cdrpicture.hpp
    ${PROJECT_SOURCE_DIR}/picture/include/cdrpicture_scaler.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

if(TARGET cdrpreview)
  # Finds the module beside itself wherever the tree is installed or unpacked.
  file(RELATIVE_PATH cdr_bin_to_lib
    /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(cdrpreview PROPERTIES INSTALL_RPATH "$ORIGIN/${cdr_bin_to_lib}")
  install(TARGETS cdrpreview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/cdrpreview.1)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/cdrpreview.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# GTK desktops: the gdk-pixbuf loader in gdk-pixbuf's module folder under
# the prefix (it finds the module through its run path, as the tool does;
# OPTIONAL, so a build of chosen targets alone still installs),
# and the thumbnailer entry that runs the tool.
if(TARGET pixbufloader-cdr)
  file(RELATIVE_PATH cdr_loader_to_lib /prefix/${CDR_PIXBUF_LOADER_DIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(pixbufloader-cdr PROPERTIES INSTALL_RPATH "$ORIGIN/${cdr_loader_to_lib}")
  install(TARGETS pixbufloader-cdr OPTIONAL LIBRARY DESTINATION ${CDR_PIXBUF_LOADER_DIR})
endif()
if(CDR_THUMBNAILER_FILE)
  install(FILES ${CDR_THUMBNAILER_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()

# The Qt image-format plugin and the KIO thumbnail plugin, in Qt's plugin
# folder under the prefix (CDR_QT_PLUGIN_DIR, set in qt/). OPTIONAL: a
# build of chosen targets alone can still be installed without them.
if(TARGET cdrqtimageformat)
  install(TARGETS cdrqtimageformat OPTIONAL LIBRARY DESTINATION ${CDR_QT_PLUGIN_DIR}/imageformats)
endif()
if(TARGET cdrthumbnail)
  install(TARGETS cdrthumbnail OPTIONAL LIBRARY DESTINATION ${CDR_QT_PLUGIN_DIR}/kf5/thumbcreator)
endif()

install(EXPORT cdrreaderTargets NAMESPACE cdrreader:: DESTINATION ${cdr_package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cdrreaderConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cdrreaderConfig.cmake
  INSTALL_DESTINATION ${cdr_package_dir})
# The soname carries the major version, so the package promises the same.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cdrreaderConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cdrreaderConfig.cmake ${PROJECT_BINARY_DIR}/cdrreaderConfigVersion.cmake
  DESTINATION ${cdr_package_dir})

# The .pc file finds its prefix from where it lies, so the same file serves
# a staging prefix and the package's /usr.
file(RELATIVE_PATH cdr_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" cdr_pc_to_prefix "${cdr_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cdrreader.pc.in ${PROJECT_BINARY_DIR}/cdrreader.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cdrreader.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET cdrpicture)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/cdrpicture.pc.in ${PROJECT_BINARY_DIR}/cdrpicture.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/cdrpicture.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
