# The Send program's decision and output code, for the tests that call it directly.
target_link_libraries(send_tests PRIVATE irm_send_parts)
