# The web tests serve the built programs through lighttpd, Send and Sync against the emulator.
foreach(program ZEPH10IRM_Export ZEPH10IRM_Send ZEPH10IRM_Sync spoolmark-sim)
  add_dependencies(${area}_tests ${program})
endforeach()
