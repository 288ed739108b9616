# The single sign-on tests drive the emulator's Kerberos acceptor in the test process as well as
# through the emulator: they link the emulator's library.
target_link_libraries(${area}_tests PRIVATE spoolmark_sim_core)
add_dependencies(${area}_tests spoolmark-sim)
# ... and run a program that logs on by single sign-on.
if(TARGET ZEPH10IRM_Send)
  add_dependencies(${area}_tests ZEPH10IRM_Send)
endif()
