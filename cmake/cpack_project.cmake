# Read by cpack for each kind of package it makes. The Debian packages hold
# the tree installed under /usr; GNUInstallDirs chose the library folders
# for the prefix the build was configured with (lib/<multiarch> under /usr
# only), so a build configured for another prefix would package the wrong
# layout: it is refused, saying how to configure it.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_CDR_CONFIGURED_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "cdrreader: the Debian packages need a build configured for /usr, "
    "this one is for ${CPACK_CDR_CONFIGURED_PREFIX}: configure it with -DCMAKE_INSTALL_PREFIX=/usr, "
    "or use the package preset (cmake --workflow --preset package)")
endif()
