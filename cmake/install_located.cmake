# Run by `cmake --install` and by CPack: installs the examples that call installed files (the
# systemd units and the web wrapper) with the paths of this installation. Their sources name the
# Debian package's paths, /usr/bin/ for the programs and /usr/libexec/spoolmark-irm/ for the helper
# scripts; an install under another prefix gets units that call its own programs.
#
# Set by the install rule that includes this file:
#   SPOOLMARK_LOCATED       list of source|destination-directory|mode (mode: data or program)
#   SPOOLMARK_BINDIR, SPOOLMARK_HELPERDIR   the install directories, relative to the prefix
string(REGEX REPLACE "/+$" "" spoolmark_prefix "${CMAKE_INSTALL_PREFIX}")
foreach(spoolmark_item IN LISTS SPOOLMARK_LOCATED)
  string(REPLACE "|" ";" spoolmark_parts "${spoolmark_item}")
  list(GET spoolmark_parts 0 spoolmark_source)
  list(GET spoolmark_parts 1 spoolmark_directory)
  list(GET spoolmark_parts 2 spoolmark_mode)
  get_filename_component(spoolmark_name "${spoolmark_source}" NAME)
  file(READ "${spoolmark_source}" spoolmark_text)
  string(REPLACE "/usr/bin/" "${spoolmark_prefix}/${SPOOLMARK_BINDIR}/" spoolmark_text "${spoolmark_text}")
  string(REPLACE "/usr/libexec/spoolmark-irm/" "${spoolmark_prefix}/${SPOOLMARK_HELPERDIR}/"
    spoolmark_text "${spoolmark_text}")
  set(spoolmark_installed "${spoolmark_prefix}/${spoolmark_directory}/${spoolmark_name}")
  message(STATUS "Installing: $ENV{DESTDIR}${spoolmark_installed}")
  file(WRITE "$ENV{DESTDIR}${spoolmark_installed}" "${spoolmark_text}")
  if(spoolmark_mode STREQUAL "program")
    file(CHMOD "$ENV{DESTDIR}${spoolmark_installed}" PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "$ENV{DESTDIR}${spoolmark_installed}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${spoolmark_installed}")
endforeach()
