# Power: the shutdown, restart, lock, sleep and cancel routes.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/power_route_pattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/power_routes.cpp
)
