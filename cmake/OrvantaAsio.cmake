# Standalone Asio (header-only) as the imported target Asio::Asio, with the settings every user of
# the project's headers has to share: used by the build and installed with the package configs,
# so a consumer finds Asio on its own machine.
if(NOT TARGET Asio::Asio)
  find_path(ASIO_INCLUDE_DIR asio.hpp DOC "Folder of standalone Asio's asio.hpp")
  if(NOT ASIO_INCLUDE_DIR)
    message(FATAL_ERROR "Standalone Asio (asio.hpp) not found: install libasio-dev or set ASIO_INCLUDE_DIR")
  endif()
  find_package(Threads REQUIRED)
  add_library(Asio::Asio INTERFACE IMPORTED)
  set_target_properties(Asio::Asio PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${ASIO_INCLUDE_DIR}"
    # Asio finds coroutine support by itself with gcc; with clang over libstdc++ it has to be told.
    INTERFACE_COMPILE_DEFINITIONS
      "ASIO_STANDALONE;ASIO_NO_DEPRECATED;$<$<CXX_COMPILER_ID:Clang>:ASIO_HAS_CO_AWAIT>"
    INTERFACE_LINK_LIBRARIES Threads::Threads)
endif()
