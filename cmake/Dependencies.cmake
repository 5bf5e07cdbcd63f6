# Every dependency comes from the system (Debian packages) or, on Windows, from vcpkg.
set(Boost_NO_WARN_NEW_VERSIONS ON)
find_package(Boost 1.81 REQUIRED COMPONENTS filesystem url)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)

find_package(re2 CONFIG QUIET)
if(NOT TARGET re2::re2)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  add_library(re2::re2 ALIAS PkgConfig::RE2)
endif()

find_package(ICU REQUIRED COMPONENTS uc i18n)

# The reference service keeps its state in SQLite (Debian's libsqlite3-dev, vcpkg's sqlite3).
find_package(SQLite3 REQUIRED)

# QR codes: vcpkg's port on Windows, Debian's libqrcodegencpp-dev elsewhere.
find_package(unofficial-nayuki-qr-code-generator CONFIG QUIET)
if(TARGET unofficial::nayuki-qr-code-generator::nayuki-qr-code-generator)
  add_library(qrcodegen::qrcodegen ALIAS unofficial::nayuki-qr-code-generator::nayuki-qr-code-generator)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
  add_library(qrcodegen::qrcodegen ALIAS PkgConfig::QRCODEGEN)
endif()

# The desktop window needs Qt 6.4 or later; without it only the agent is built.
option(TESSARAN_BUILD_WINDOW "Build the desktop window module when Qt 6 is available" ON)
if(TESSARAN_BUILD_WINDOW)
  set(window_qt_components Core Gui Qml Quick QuickControls2 Test)
  if(NOT WIN32)
    list(APPEND window_qt_components DBus)
  endif()
  find_package(Qt6 6.4 QUIET COMPONENTS ${window_qt_components})
  if(NOT Qt6_FOUND)
    message(STATUS "Qt 6 was not found: the desktop window module is not built")
  endif()
endif()
