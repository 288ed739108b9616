# Installing and packaging.
#
#   cmake --install build --prefix /opt/spoolmark-irm    the programs, manual pages and examples
#   cd build && cpack -G DEB                           a Debian package of the same files
#
# Installed: the four programs and the emulator in bin/, their manual pages (compressed) in
# share/man/man1/, their bash completion in share/bash-completion/completions/, the licence
# (copyright) and changelog in share/doc/spoolmark-irm/, the helper irm-send-file that the Send
# unit runs in libexec/spoolmark-irm/, and the bundled example (catalogue, customer map, definition,
# inventory and its generator, the systemd units, the web wrapper) in
# share/spoolmark-irm/examples/. Test programs, benchmarks, fuzzers, the framework's
# demonstration program and the demo's web server script (it serves a build tree) stay behind.
include(GNUInstallDirs)

set(SPOOLMARK_PACKAGE_NAME spoolmark-irm)
set(SPOOLMARK_PACKAGE_MAINTAINER "Spoolmark IRM maintainers <maintainers@spoolmark-irm.invalid>" CACHE STRING
  "Maintainer named in the Debian package (Name <address>)")
# Build trees configured before kept an address on localhost, which no package may carry.
if(SPOOLMARK_PACKAGE_MAINTAINER STREQUAL "Spoolmark IRM maintainers <root@localhost>")
  set_property(CACHE SPOOLMARK_PACKAGE_MAINTAINER PROPERTY VALUE
    "Spoolmark IRM maintainers <maintainers@spoolmark-irm.invalid>")
endif()
set(SPOOLMARK_PACKAGE_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/${SPOOLMARK_PACKAGE_NAME}/examples)

set(SPOOLMARK_INSTALLED_PROGRAMS
  ZEPH10IRM_Send ZEPH10IRM_Sync ZEPH10IRM_Export ZEPH10IRM_Reconcile spoolmark-sim)
foreach(program ${SPOOLMARK_INSTALLED_PROGRAMS})
  if(TARGET ${program})
    # The framework and the programs' parts are linked in statically and every shared library
    # comes from the system, so an installed program needs no library search path of its own:
    # the one the build gives it is removed on installation.
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "" INSTALL_RPATH_USE_LINK_PATH OFF)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Directories are made 0755 whatever the umask of the one who installs or packages.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The build makes the manual pages (<build>/man/<program>.1.gz) and the completion files
# (<build>/completion/<program>).
install(DIRECTORY ${CMAKE_BINARY_DIR}/man/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL
  FILES_MATCHING PATTERN "*.1.gz")
install(DIRECTORY ${CMAKE_BINARY_DIR}/completion/ DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  OPTIONAL FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(SPOOLMARK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${SPOOLMARK_PACKAGE_NAME})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  DESTINATION ${SPOOLMARK_DOC_DIR} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# lintian's overrides, each with its reason (cmake/debian/lintian-overrides).
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME ${SPOOLMARK_PACKAGE_NAME} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${SPOOLMARK_PACKAGE_EXAMPLES_DIR}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  PATTERN "__pycache__" EXCLUDE
  PATTERN "systemd" EXCLUDE
  PATTERN "export.cgi" EXCLUDE
  PATTERN "serve-demo.sh" EXCLUDE
  PATTERN "*.py"
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The examples that call installed files get the paths of the installation (cmake/install_located.cmake).
# Send's wrapper irm-send-file is the package's own helper, where the unit calls it, and stays
# among the examples beside the units as well.
set(SPOOLMARK_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/${SPOOLMARK_PACKAGE_NAME})
set(SPOOLMARK_LOCATED
  "${CMAKE_SOURCE_DIR}/examples/systemd/irm-send-file|${SPOOLMARK_HELPER_DIR}|program"
  "${CMAKE_SOURCE_DIR}/examples/systemd/irm-send-file|${SPOOLMARK_PACKAGE_EXAMPLES_DIR}/systemd|program")
foreach(unit zeph-irm-send.service zeph-irm-send.timer zeph-irm-sync.service zeph-irm-sync.timer)
  list(APPEND SPOOLMARK_LOCATED "${CMAKE_SOURCE_DIR}/examples/systemd/${unit}|${SPOOLMARK_PACKAGE_EXAMPLES_DIR}/systemd|data")
endforeach()
list(APPEND SPOOLMARK_LOCATED "${CMAKE_SOURCE_DIR}/examples/web/export.cgi|${SPOOLMARK_PACKAGE_EXAMPLES_DIR}/web|program")
install(CODE "set(SPOOLMARK_LOCATED \"${SPOOLMARK_LOCATED}\")
set(SPOOLMARK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(SPOOLMARK_HELPERDIR \"${SPOOLMARK_HELPER_DIR}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/install_located.cmake\")")

# The Debian package. Its dependencies are worked out by dpkg-shlibdeps from the shared libraries
# the programs link, so they follow whatever the build found.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SPOOLMARK_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Spoolmark IRM")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SPOOLMARK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "batch programs linking a Spoolmark tape server with the Iron Mountain vault")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${SPOOLMARK_PACKAGE_NAME})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME ${SPOOLMARK_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPOOLMARK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The inventory generator among the examples is a Python script.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The install rules see the package's own prefix (/usr), so that the examples name its paths.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
# CPack puts the summary above this text and indents it as Debian wants it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Four console programs run by operators and schedulers:
ZEPH10IRM_Send writes the Iron Mountain picking and distribution file from
the server's catalogue; ZEPH10IRM_Sync brings the server in line with an
Iron Mountain vault inventory; ZEPH10IRM_Export turns an inventory into a
Spoolmark export file without contacting the server; ZEPH10IRM_Reconcile
turns an inventory into a scan file resolved through the server.

Also included: spoolmark-sim, an emulator of the Spoolmark Server for trying
the programs on one machine, and a worked example with systemd units for
scheduling Send and Sync in /usr/share/${SPOOLMARK_PACKAGE_NAME}/examples.")
# `make package_source`: the sources alone, without build trees, version control or caches.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${SPOOLMARK_PACKAGE_NAME}-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/\\.git$" "/build[^/]*/" "__pycache__")
include(CPack)
