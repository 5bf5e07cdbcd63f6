# Warnings for our own targets only; third-party headers come in as system headers. Only C++
# sources get them: the resource compiler takes none of these options.
function(tessaran_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:/W4;/permissive->")
  else()
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra>")
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 misreads the class-specific operator new and delete of Asio's coroutine frames as a
    # mismatched pair once it inlines a frame's destruction, and flags optimised coroutines.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-mismatched-new-delete>)
    # At -O3 it also flags `"text" + std::string` inside libstdc++'s own copy as an overlapping,
    # oversized or out-of-bounds memcpy, with sizes beyond any object (GCC bug 105329).
    target_compile_options(${target} PRIVATE
      "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:Release>>:-Wno-restrict;-Wno-stringop-overflow;-Wno-array-bounds>")
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_UNITY_BUILD)
    # In a unity build each source is an included file, and GCC then flags every coroutine frame
    # that holds a lambda of the file's anonymous namespace; the batch is one translation unit.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()
