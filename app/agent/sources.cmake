# The agent process: its local API, the signed-request check, the route table that gathers the
# capabilities' routes, and LAN discovery.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/agent_server_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/known_routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_auth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/route_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/power_agent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/discovery_responder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/agent_process.cpp
)
