# The cache, scan-file and traversal tests start the emulator.
add_dependencies(${area}_tests spoolmark-sim)
