# The relay connection and signed requests to an agent.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_action.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay_envelope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_relay.cpp
)
