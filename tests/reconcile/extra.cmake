# The Reconcile tests run the program against the emulator.
add_dependencies(${area}_tests spoolmark-sim)
if(TARGET ZEPH10IRM_Reconcile)
  add_dependencies(${area}_tests ZEPH10IRM_Reconcile)
endif()
