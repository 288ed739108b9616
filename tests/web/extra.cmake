# The web tests serve the built Export through lighttpd.
add_dependencies(${area}_tests ZEPH10IRM_Export)
