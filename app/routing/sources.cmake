# Route patterns and the registry of signed routes, below the capabilities that add to it.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/route_pattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/route_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/route_answers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peer_request_limit.cpp
)
