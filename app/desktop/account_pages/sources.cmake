# The account pages: security & devices and profile & appearance, their controllers, rules,
# texts, the profile service, and their views.
list(APPEND TESSARAN_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/account_profile_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_profile_state.hpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_rules.hpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_service.hpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_values.hpp
  ${CMAKE_CURRENT_LIST_DIR}/security_settings_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/security_settings_state.hpp
  ${CMAKE_CURRENT_LIST_DIR}/security_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/security_texts.hpp
)
list(APPEND TESSARAN_QML_FILES
  account_pages/AccountProfilePage.qml
  account_pages/AvatarSwatch.qml
  account_pages/AvatarSwatchRow.qml
  account_pages/ConfirmDialog.qml
  account_pages/PhoneDetailsSheet.qml
  account_pages/ProfileHeaderCard.qml
  account_pages/ResetAuthenticatorDialog.qml
  account_pages/SecurityPcRow.qml
  account_pages/SecurityPhoneIcon.qml
  account_pages/SecurityPhoneRow.qml
  account_pages/SecuritySettingsPage.qml
  account_pages/ThemeModeSelector.qml
)
