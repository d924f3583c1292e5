# orvanta_add_test_command(<name> <command> [<args>...])
# Registers a CTest test that runs <command> (a target name stands for its program) with
# $PLATFORM_HOME set to a new empty folder of its own (cmake/with-fresh-home.sh), so nothing the
# test or a program it starts writes reaches the developer's simulator home.
function(orvanta_add_test_command name command)
  if(TARGET ${command})
    set(command $<TARGET_FILE:${command}>)
  endif()
  add_test(NAME ${name}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/with-fresh-home.sh ${command} ${ARGN})
endfunction()

# orvanta_add_test(NAME <unit>_test SOURCES <files...> LIBS <targets...>)
# Turns one test file into one GoogleTest executable registered with CTest (a fresh simulator home
# per run, as above); every test has the platform's test support (platform_testing: loopback
# servers, a fresh home per test, subprocesses).
function(orvanta_add_test)
  if(NOT ORVANTA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} platform_testing GTest::gtest GTest::gmock GTest::gtest_main)
  orvanta_add_test_command(${T_NAME} ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300
    ENVIRONMENT "ORVANTA_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORVANTA_BINARY_DIR=${PROJECT_BINARY_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt:print_suppressions=0")
  # Added to what the caller sets (such as halt_on_error), not in its place.
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT_MODIFICATION
    "TSAN_OPTIONS=string_append: suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-suppressions.txt")
endfunction()

# orvanta_public_headers(<target> PREFIX <include path> [NO_INSTALL] [COMPONENT <name>]
#                        [BASE <folder>] HEADERS <files...>)
# The explicit list of <target>'s public headers: files in BASE (default: the current source
# folder) that users include as "<PREFIX>/<file>". Each is linked into the target's own include
# folder in the build tree, <build>/include/<target>/<PREFIX>/<file>, the one folder the target
# exposes, and installed to include/<PREFIX> (unless NO_INSTALL; install component COMPONENT,
# default platform). A header left off the list stays internal: nothing that links the target can
# include it. May be called several times per target, once per PREFIX.
function(orvanta_public_headers target)
  cmake_parse_arguments(H "NO_INSTALL" "PREFIX;COMPONENT;BASE" "HEADERS" ${ARGN})
  if(NOT H_COMPONENT)
    set(H_COMPONENT platform)
  endif()
  if(NOT H_BASE)
    set(H_BASE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(dir ${PROJECT_BINARY_DIR}/include/${target})
  get_property(staged GLOBAL PROPERTY ORVANTA_PUBLIC_HEADERS_${target} SET)
  if(NOT staged)
    # Links of headers dropped from the list since the last configure go too.
    file(REMOVE_RECURSE ${dir})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(scope INTERFACE)
    else()
      set(scope PUBLIC)
    endif()
    target_include_directories(${target} ${scope}
      $<BUILD_INTERFACE:${dir}> $<INSTALL_INTERFACE:include>)
  endif()
  file(MAKE_DIRECTORY ${dir}/${H_PREFIX})
  foreach(header IN LISTS H_HEADERS)
    if(NOT EXISTS ${H_BASE}/${header})
      message(FATAL_ERROR "${target}: no public header ${H_BASE}/${header}")
    endif()
    file(CREATE_LINK ${H_BASE}/${header} ${dir}/${H_PREFIX}/${header} SYMBOLIC)
    if(NOT H_NO_INSTALL)
      install(FILES ${H_BASE}/${header} DESTINATION include/${H_PREFIX} COMPONENT ${H_COMPONENT})
    endif()
  endforeach()
  list(TRANSFORM H_HEADERS PREPEND ${H_PREFIX}/)
  set_property(GLOBAL APPEND PROPERTY ORVANTA_PUBLIC_HEADERS_${target} ${H_HEADERS})
endfunction()

# orvanta_private_folders(<target> <folders...>)
# What <target>'s own sources may include besides the public headers of what it links: every
# header of the given platform folders (internal ones too), by "platform/<folder>/<file>". Each
# folder is linked into <build>/private/<target>/platform/, a private include folder of <target>,
# so a source reaches another folder's internals only when that folder is listed here.
function(orvanta_private_folders target)
  set(dir ${PROJECT_BINARY_DIR}/private/${target})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/platform)
  foreach(folder IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${folder})
      message(FATAL_ERROR "${target}: no platform folder ${folder}")
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/platform/${folder} ${dir}/platform/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# orvanta_shared_library_version(<targets...>)
# The project's version and soname (lib<name>.so.<major>) on each shared library.
function(orvanta_shared_library_version)
  set_target_properties(${ARGN} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()

# orvanta_install_package(<name> NAMESPACE <ns::> COMPONENT <component>
#                         COMPATIBILITY <SameMajorVersion|ExactVersion|...> [FILES <extra files...>])
# Installs the CMake package <name> to lib/cmake/<name>: the export set <name>Targets under
# NAMESPACE, <name>Config.cmake made from the template <name>Config.cmake.in in the current source
# folder's cmake/ (or the project's cmake/), its version file, and FILES beside them.
include(CMakePackageConfigHelpers)
function(orvanta_install_package name)
  cmake_parse_arguments(P "" "NAMESPACE;COMPONENT;COMPATIBILITY" "FILES" ${ARGN})
  set(dir lib/cmake/${name})
  set(template ${CMAKE_CURRENT_SOURCE_DIR}/cmake/${name}Config.cmake.in)
  if(NOT EXISTS ${template})
    set(template ${PROJECT_SOURCE_DIR}/cmake/${name}Config.cmake.in)
  endif()
  install(EXPORT ${name}Targets NAMESPACE ${P_NAMESPACE} DESTINATION ${dir}
    COMPONENT ${P_COMPONENT})
  configure_package_config_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
    INSTALL_DESTINATION ${dir})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY ${P_COMPATIBILITY})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake ${P_FILES}
    DESTINATION ${dir} COMPONENT ${P_COMPONENT})
endfunction()
