# Every third-party library the project links, found once for all targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(simdjson CONFIG REQUIRED)
# libpng (it comes with cairo's development files) writes the renderer's PNG files.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo pangocairo libpng)
# Draws the widget art from SVG to PNG at build time; no program links librsvg.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(LIBNL REQUIRED IMPORTED_TARGET libnl-route-3.0)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)

include(OrvantaAsio)
# The short name the project's own targets use.
add_library(asio ALIAS Asio::Asio)

if(ORVANTA_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVANTA_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
