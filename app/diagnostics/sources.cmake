# Diagnostics: the status, diagnostics and logs routes.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/diagnostics_routes.cpp
)
