# Pairing: the QR offer, phone pairing approved on the PC, browser pairing, the PC's network
# identity for the offer, and the pairing routes.
target_sources(tessaran_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/network_identity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_identity_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairing_offer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairing_decision.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phone_pairing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_pairing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pairing_routes.cpp
)
if(WIN32)
  target_sources(tessaran_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/network_identity_system_windows.cpp
  )
else()
  target_sources(tessaran_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/network_identity_linux.cpp
  )
endif()
