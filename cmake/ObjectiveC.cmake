# Objective-C for the GNU runtime, compiled by clang (host apps, their tests and benchmarks);
# everything else keeps its own compiler. Without clang the configuration stops here, saying so.
find_program(ORVANTA_CLANG NAMES clang clang-14)
if(NOT ORVANTA_CLANG)
  message(FATAL_ERROR "Objective-C host apps need clang (apt-get install clang)")
endif()
set(CMAKE_OBJC_COMPILER ${ORVANTA_CLANG})
enable_language(OBJC)

# The runtime's own headers (objc/runtime.h) come with gcc's libobjc; after clang's own headers.
execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE ORVANTA_GCC_INCLUDE_DIR
  OUTPUT_STRIP_TRAILING_WHITESPACE)
find_path(ORVANTA_OBJC_INCLUDE_DIR objc/runtime.h HINTS ${ORVANTA_GCC_INCLUDE_DIR} REQUIRED)

# orvanta_objc_sources(TARGET): how the target's Objective-C files compile: the GNU runtime,
# blocks, the platform's constant string class, manual retain and release. The target is linked
# by the C++ driver, as the libraries it uses are C++ (and, in the sanitizer build, use gcc's
# runtime).
function(orvanta_objc_sources target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:OBJC>:-fobjc-runtime=gcc -fblocks -fconstant-string-class=NSConstantString
      -fno-objc-arc -idirafter ${ORVANTA_OBJC_INCLUDE_DIR} -Wno-unknown-warning-option>)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
endfunction()
