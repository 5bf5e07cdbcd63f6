# The update check and the installer.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/version_order.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_size.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installer_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installer_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installer_start.cpp
)
