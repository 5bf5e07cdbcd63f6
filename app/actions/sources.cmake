# The work behind the routes.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/running_apps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/running_apps_powershell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_identity_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/discovered_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/steam_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_discovery_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_discovery_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_extractor_powershell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_extractor_desktop_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone_catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collection_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collection_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collection_schedules.cpp
)
if(WIN32)
  target_sources(tessaran_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/system_actions_windows.cpp
  )
else()
  target_sources(tessaran_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/running_apps_procfs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/network_identity_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_actions_linux.cpp
  )
endif()
