# Shared helpers below every other folder.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crypto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_signing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qr_code.cpp
  ${CMAKE_CURRENT_LIST_DIR}/build_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/http_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/http_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/server_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/connection_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/request_framing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/https_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/tls_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/buffered_tls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/https_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http/websocket_client.cpp
)
if(WIN32)
  target_sources(tessaran_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/local_calendar_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http/system_roots_windows.cpp
  )
else()
  target_sources(tessaran_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/local_calendar_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http/system_roots_posix.cpp
  )
endif()
