# The account service and Firebase Authentication clients.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/security_api_exception.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_endpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readable_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_answer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_security.cpp
  ${CMAKE_CURRENT_LIST_DIR}/firebase_auth_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/firebase_id_token.cpp
  ${CMAKE_CURRENT_LIST_DIR}/firebase_user.cpp
  ${CMAKE_CURRENT_LIST_DIR}/firebase_rest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/firebase_auth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/firebase_user_session.cpp
)
