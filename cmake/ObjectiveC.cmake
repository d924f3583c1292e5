# Objective-C for the GNU runtime, compiled by clang (host apps, their tests and benchmarks);
# everything else keeps its own compiler. Without clang the configuration stops here, saying so.
find_program(ORVANTA_CLANG NAMES clang clang-14)
if(NOT ORVANTA_CLANG)
  message(FATAL_ERROR "Objective-C host apps need clang (apt-get install clang)")
endif()
set(CMAKE_OBJC_COMPILER ${ORVANTA_CLANG})
enable_language(OBJC)

# The runtime (ObjC::Runtime): libobjc, libBlocksRuntime, their headers and the Objective-C flags.
set(ORVANTA_OBJC_RUNTIME_REQUIRED ON)
include(OrvantaObjCRuntime)

# orvanta_objc_sources(TARGET): how the target's own Objective-C files compile besides what the
# object runtime's targets bring: manual retain and release. The target is linked by the C++
# driver, as the libraries it uses are C++ (and, in the sanitizer build, use gcc's runtime).
function(orvanta_objc_sources target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:OBJC>:-fno-objc-arc -Wno-unknown-warning-option>)
  target_link_libraries(${target} PRIVATE ObjC::Runtime)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()
