# The Reconcile tests run the program against the emulator and reach its parts directly.
add_dependencies(${area}_tests spoolmark-sim)
if(TARGET ZEPH10IRM_Reconcile)
  add_dependencies(${area}_tests ZEPH10IRM_Reconcile)
  target_link_libraries(${area}_tests PRIVATE irm_reconcile_parts)
endif()
