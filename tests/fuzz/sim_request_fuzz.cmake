# The emulator harness links the emulator library.
target_link_libraries(${name} PRIVATE spoolmark_sim_core)
