# The single sign-on tests drive the emulator's Kerberos acceptor in the test process as well as
# through the emulator, so its source is built into the server tests too.
target_sources(${area}_tests PRIVATE ${CMAKE_SOURCE_DIR}/sim/sso_acceptor.cpp)
target_include_directories(${area}_tests PRIVATE ${CMAKE_SOURCE_DIR}/sim)
