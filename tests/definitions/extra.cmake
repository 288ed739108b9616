# The ODBC tests run the Export and Sync programs on a database, Sync against the emulator.
foreach(program ZEPH10IRM_Export ZEPH10IRM_Sync spoolmark-sim)
  if(TARGET ${program})
    add_dependencies(${area}_tests ${program})
  endif()
endforeach()
