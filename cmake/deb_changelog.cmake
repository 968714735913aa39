# Writes a Debian package's changelog.gz at install time: a native
# package's single entry for this version, compressed with gzip -9n as
# Debian policy asks. Called with CDR_DEB_PACKAGE, CDR_DEB_VERSION,
# CDR_DEB_MAINTAINER, CDR_DEB_CHANGELOG (the project's CHANGELOG.md) and
# CDR_DEB_OUT set. The date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP cdr_deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
get_filename_component(cdr_deb_dir "${CDR_DEB_OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${cdr_deb_dir}")
set(cdr_deb_text "${CDR_DEB_PACKAGE} (${CDR_DEB_VERSION}) unstable; urgency=medium

  * Release ${CDR_DEB_VERSION}; the project's CHANGELOG.md lists its changes.

 -- ${CDR_DEB_MAINTAINER}  ${cdr_deb_date}
")
string(RANDOM LENGTH 8 cdr_deb_tmp)
set(cdr_deb_plain "${cdr_deb_dir}/.changelog-${cdr_deb_tmp}")
file(WRITE "${cdr_deb_plain}" "${cdr_deb_text}")
execute_process(COMMAND gzip -9n -c "${cdr_deb_plain}" OUTPUT_FILE "${CDR_DEB_OUT}" RESULT_VARIABLE cdr_deb_gzip)
file(REMOVE "${cdr_deb_plain}")
if(NOT cdr_deb_gzip EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${CDR_DEB_OUT}")
endif()
file(CHMOD "${CDR_DEB_OUT}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
