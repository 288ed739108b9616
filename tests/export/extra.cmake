# The program tests run the built program.
add_dependencies(${area}_tests ZEPH10IRM_Export)
# The hand-over between the reading and the writing thread, and the record writer, are tested
# on their own as well.
target_sources(${area}_tests PRIVATE ${CMAKE_SOURCE_DIR}/programs/export/export_pipeline.cpp
                                      ${CMAKE_SOURCE_DIR}/programs/export/export_records.cpp)
target_include_directories(${area}_tests PRIVATE ${CMAKE_SOURCE_DIR}/programs/export)
# The export file's checked writes, with its system calls replaced to fail.
target_sources(${area}_tests PRIVATE ${CMAKE_SOURCE_DIR}/programs/export/export_output.cpp)
