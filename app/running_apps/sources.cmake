# Running applications: reading them, closing one or a group, and their routes.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/running_apps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/running_apps_powershell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/running_apps_routes.cpp
)
if(WIN32)
  target_sources(tessaran_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/running_apps_system_windows.cpp
  )
else()
  target_sources(tessaran_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/procfs_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/running_apps_procfs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/running_apps_system_linux.cpp
  )
endif()
