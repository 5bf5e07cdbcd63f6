# The launch library: discovery, launching, collections and their schedules, the phone's catalog
# with icons, and their routes. Both systems' discovery and icon readers are built everywhere so
# that they can be checked anywhere; the system files choose this PC's.
target_sources(tessaran_core PRIVATE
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
  ${CMAKE_CURRENT_LIST_DIR}/library_routes.cpp
)
if(WIN32)
  target_sources(tessaran_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/library_system_windows.cpp)
else()
  target_sources(tessaran_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/library_system_linux.cpp)
endif()
