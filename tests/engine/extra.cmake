# The pipeline tests run recordings through kst-run as a user does, and read them back through the
# Extractor.
if(TARGET kst_engine_tests AND TARGET kst-run)
  add_dependencies(kst_engine_tests kst-run kst-extract)
endif()
