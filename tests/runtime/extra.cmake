target_link_libraries(${area}_tests PRIVATE util PkgConfig::CJSON)
# The option, CGI, prompt and program-file tests run the programs (against the emulator) and the
# framework's demonstration program.
foreach(program obq_runtime_demo spoolmark-sim ZEPH10IRM_Send ZEPH10IRM_Sync ZEPH10IRM_Export ZEPH10IRM_Reconcile)
  if(TARGET ${program})
    add_dependencies(${area}_tests ${program})
  endif()
endforeach()
# The tests of --version, of the manual pages and of the bash completion files.
target_compile_definitions(${area}_tests PRIVATE SPOOLMARK_VERSION="${PROJECT_VERSION}"
  SPOOLMARK_MAN_DIR="${SPOOLMARK_MAN_DIR}" SPOOLMARK_COMPLETION_DIR="${SPOOLMARK_COMPLETION_DIR}")
if(TARGET manpages)
  add_dependencies(${area}_tests manpages)
endif()
