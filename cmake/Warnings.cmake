# Warnings for our own targets only; third-party headers come in as system includes.
add_library(tavimo_warnings INTERFACE)
target_compile_options(tavimo_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wformat=2
    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
# Designated initializers name only the members they set and leave the rest at their
# defaults; GCC before 13 still reports those as missing.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(tavimo_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
endif()
# __FILE__ in log lines reads as a path from the project root ("src/misc/log.cpp"), also
# when ccache hands the compiler source paths relative to the build folder (its base_dir).
file(RELATIVE_PATH source_from_build "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}/")
add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=" "-fmacro-prefix-map=${source_from_build}=")
