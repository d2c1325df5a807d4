# Warnings for our own targets only; third-party headers come in as system includes.
add_library(tavimo_warnings INTERFACE)
target_compile_options(tavimo_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wformat=2
    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
# __FILE__ in log lines reads as a path from the project root ("src/misc/log.cpp"), also
# when ccache hands the compiler source paths relative to the build folder (its base_dir).
file(RELATIVE_PATH source_from_build "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}/")
add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=" "-fmacro-prefix-map=${source_from_build}=")
