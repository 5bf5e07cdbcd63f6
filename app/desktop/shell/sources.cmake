# The shell: the window's PowerApp, the core thread and its bridge, the context handed to the
# controllers, preferences and theme, the system's title bar and icon, the platform's wording;
# the views Main and GateChain, the frame (sidebar, top bar, status bar, page area), Theme and
# the page list Pages.js.
# QML files are named relative to app/desktop/, as the module's resource paths take them.
list(APPEND TESSARAN_DESKTOP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/core_bridge.hpp
  ${CMAKE_CURRENT_LIST_DIR}/core_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_thread.hpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_context.hpp
  ${CMAKE_CURRENT_LIST_DIR}/gate_services.hpp
  ${CMAKE_CURRENT_LIST_DIR}/native_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/native_frame.hpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_texts.hpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_wording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_wording.hpp
  ${CMAKE_CURRENT_LIST_DIR}/power_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/power_app.hpp
  ${CMAKE_CURRENT_LIST_DIR}/preferences.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preferences.hpp
  ${CMAKE_CURRENT_LIST_DIR}/system_theme.hpp
  ${CMAKE_CURRENT_LIST_DIR}/theme_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/theme_mode.hpp
)
if(WIN32)
  list(APPEND TESSARAN_DESKTOP_SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_theme_registry.cpp)
else()
  list(APPEND TESSARAN_DESKTOP_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/system_theme_portal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_theme_portal.hpp)
endif()
list(APPEND TESSARAN_QML_FILES
  shell/DesktopFrame.qml
  shell/DesktopPageArea.qml
  shell/DesktopSidebar.qml
  shell/DesktopStatusBar.qml
  shell/DesktopTopBar.qml
  shell/GateChain.qml
  shell/Main.qml
  shell/Pages.js
  shell/Theme.qml
  shell/WindowsNavItem.qml
  shell/WindowsPlaceholderPage.qml
)
list(APPEND TESSARAN_QML_SINGLETONS shell/Theme.qml)
