# The GNU Objective-C runtime and the block runtime as the imported target ObjC::Runtime, with what
# every user of the object runtime needs: libobjc and libBlocksRuntime, the runtime's headers
# (objc/runtime.h, in gcc's own include folder, which gcc searches by itself and clang is told to,
# after its own), and for Objective-C (clang) the runtime's flags: -fobjc-runtime=gcc -fblocks
# -fconstant-string-class=NSConstantString. Used by the build and installed with the package
# configs, so a consumer finds the runtime on its own machine; there a machine without the runtime
# gets no ObjC::Runtime (and a note) unless ORVANTA_OBJC_RUNTIME_REQUIRED is set, as the build sets
# it, so C++ consumers need not install it.
if(NOT TARGET ObjC::Runtime)
  execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE _orvanta_gcc_include
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(GLOB _orvanta_gcc_includes /usr/lib/gcc/*/*/include)
  find_path(ORVANTA_OBJC_INCLUDE_DIR objc/runtime.h
    HINTS ${_orvanta_gcc_include} ${_orvanta_gcc_includes} NO_DEFAULT_PATH
    DOC "gcc's include folder holding the GNU Objective-C runtime's objc/runtime.h")
  find_path(ORVANTA_BLOCKS_INCLUDE_DIR Block.h DOC "Folder of the block runtime's Block.h")
  if(NOT ORVANTA_OBJC_INCLUDE_DIR OR NOT ORVANTA_BLOCKS_INCLUDE_DIR)
    set(_orvanta_objc_missing "The GNU Objective-C runtime (objc/runtime.h) or the block runtime "
      "(Block.h) was not found: install libobjc-12-dev and libblocksruntime-dev")
    if(ORVANTA_OBJC_RUNTIME_REQUIRED)
      message(FATAL_ERROR ${_orvanta_objc_missing})
    endif()
    message(STATUS ${_orvanta_objc_missing} " to link the Objective-C targets")
    unset(_orvanta_objc_missing)
    return()
  endif()
  add_library(ObjC::Runtime INTERFACE IMPORTED)
  set_target_properties(ObjC::Runtime PROPERTIES
    INTERFACE_COMPILE_OPTIONS
      "$<$<COMPILE_LANGUAGE:OBJC,OBJCXX>:-fobjc-runtime=gcc;-fblocks;-fconstant-string-class=NSConstantString>;$<$<OR:$<COMPILE_LANGUAGE:OBJC,OBJCXX>,$<AND:$<COMPILE_LANGUAGE:C>,$<C_COMPILER_ID:Clang>>,$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:Clang>>>:-idirafter${ORVANTA_OBJC_INCLUDE_DIR}>"
    INTERFACE_LINK_LIBRARIES "objc;BlocksRuntime")
  if(NOT ORVANTA_BLOCKS_INCLUDE_DIR STREQUAL "/usr/include")
    set_property(TARGET ObjC::Runtime APPEND PROPERTY
      INTERFACE_INCLUDE_DIRECTORIES "${ORVANTA_BLOCKS_INCLUDE_DIR}")
  endif()
  unset(_orvanta_gcc_include)
  unset(_orvanta_gcc_includes)
endif()
