# What the agent keeps on disk.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/secure_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_lock_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/agent_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/secrets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairing_settings.cpp
)
