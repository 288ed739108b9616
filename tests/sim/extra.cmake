# The emulator's tests use its library directly (frames, catalogue) and start the program.
target_link_libraries(${area}_tests PRIVATE spoolmark_sim_core)
add_dependencies(${area}_tests spoolmark-sim)
