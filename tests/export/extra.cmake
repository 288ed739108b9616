# The program tests run the built program.
add_dependencies(${area}_tests ZEPH10IRM_Export)
