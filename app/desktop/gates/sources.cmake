# The gates before the frame: sign-in, two-step verification and the update check, their
# controllers, screens and the sign-in error texts, and the clipboard that holds the two-step
# set-up's secrets for a short time only.
list(APPEND TESSARAN_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/account_gate_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_gate_state.hpp
  ${CMAKE_CURRENT_LIST_DIR}/friendly_auth_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/friendly_auth_error.hpp
  ${CMAKE_CURRENT_LIST_DIR}/mfa_gate_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mfa_gate_state.hpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secret_clipboard.hpp
  ${CMAKE_CURRENT_LIST_DIR}/update_gate_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_gate_state.hpp
)
list(APPEND TESSARAN_QML_FILES
  gates/AccountGate.qml
  gates/AccountPage.qml
  gates/AuthLoading.qml
  gates/AuthenticatorChallengePage.qml
  gates/AuthenticatorSetupPage.qml
  gates/CheckRow.qml
  gates/EmailVerificationPage.qml
  gates/GatePage.qml
  gates/MfaGate.qml
  gates/UpdateGate.qml
  gates/UpdateScreen.qml
)
