# The agent pages: the page controller, its core half, edits and rules, pairing requests; the
# overview, app library, collections, pairing and PC settings pages with their dialogs and rows.
list(APPEND TESSARAN_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/agent_page_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/agent_page_core.hpp
  ${CMAKE_CURRENT_LIST_DIR}/json_variant.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_variant.hpp
  ${CMAKE_CURRENT_LIST_DIR}/page_core_calls.hpp
  ${CMAKE_CURRENT_LIST_DIR}/page_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_rules.hpp
  ${CMAKE_CURRENT_LIST_DIR}/pairing_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairing_requests.hpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_agent_page_edits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_agent_page_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows_agent_page_state.hpp
)
list(APPEND TESSARAN_QML_FILES
  agent_pages/AddLaunchItemDialog.qml
  agent_pages/AppCheckBox.qml
  agent_pages/ApprovalDialog.qml
  agent_pages/AppsPage.qml
  agent_pages/CollectionEditorDialog.qml
  agent_pages/CollectionsPage.qml
  agent_pages/EditLaunchItemDialog.qml
  agent_pages/FilledTextArea.qml
  agent_pages/OverviewPage.qml
  agent_pages/PairingPage.qml
  agent_pages/PairingSettingsDialog.qml
  agent_pages/SearchField.qml
  agent_pages/SettingsPage.qml
  agent_pages/WindowsAgentPage.qml
  agent_pages/WindowsAppRow.qml
  agent_pages/WindowsCollectionRow.qml
  agent_pages/WindowsEmptyHint.qml
  agent_pages/WindowsMetricCard.qml
)
