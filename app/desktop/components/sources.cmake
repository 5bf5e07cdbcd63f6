# The shared QML components (buttons, fields, text, cards, dialogs, rows, tooltips, focus ring,
# vector icon with its icon set, the window's routes that close together) and the QR code view. A piece that one screen alone uses sits
# beside that screen.
list(APPEND TESSARAN_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/qr_code_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qr_code_view.hpp
)
list(APPEND TESSARAN_QML_FILES
  components/AppButton.qml
  components/AppDialog.qml
  components/AppSwitch.qml
  components/AppText.qml
  components/AppToolTip.qml
  components/Avatar.qml
  components/Card.qml
  components/CodeField.qml
  components/DialogFooter.qml
  components/Divider.qml
  components/ErrorText.qml
  components/FieldHelp.qml
  components/FilledButton.qml
  components/FilledTextField.qml
  components/FloatingNotice.qml
  components/FocusRing.qml
  components/HeadingText.qml
  components/IconButton.qml
  components/Icons.js
  components/OutlinedButton.qml
  components/StatusDot.qml
  components/SwitchRow.qml
  components/TextButton.qml
  components/TextCursor.qml
  components/VectorIcon.qml
  components/WindowRoutes.qml
  components/WindowsActionRow.qml
  components/WindowsConnectionState.qml
  components/WindowsInfoRow.qml
  components/WindowsPanel.qml
  components/WindowsSectionHeading.qml
)
list(APPEND TESSARAN_QML_SINGLETONS components/WindowRoutes.qml)
