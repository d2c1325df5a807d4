# A sanitizer's report needs functions, files and lines, not the variables' descriptions:
# line tables alone make its trees build faster (a later -g level overrides the build type's -g).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(TAVIMO_SANITIZER_DEBUG_INFO -gline-tables-only)
else()
    set(TAVIMO_SANITIZER_DEBUG_INFO -g1)
endif()

if(TAVIMO_SANITIZER)
    message(STATUS "Building with -fsanitize=${TAVIMO_SANITIZER}")
    add_compile_options(-fsanitize=${TAVIMO_SANITIZER} -fno-omit-frame-pointer ${TAVIMO_SANITIZER_DEBUG_INFO} -O1)
    add_link_options(-fsanitize=${TAVIMO_SANITIZER})
    if(TAVIMO_SANITIZER MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
    if(TAVIMO_SANITIZER STREQUAL "thread")
        add_compile_options(-fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/tests/tsan-ignorelist.txt)
    endif()
endif()

# Fuzzing: the fuzz targets run under AddressSanitizer and UndefinedBehaviorSanitizer, so a
# fuzzing tree is an AddressSanitizer+UBSan tree (the tests and benchmarks can share it). The
# libraries that the targets link (tavimo_fuzz_coverage) carry libFuzzer's coverage without
# its main; in the tests and benchmarks that link them too, the sanitizer runtime answers the
# coverage callbacks. Each target adds libFuzzer itself (fuzz/CMakeLists.txt).
add_library(tavimo_fuzz_coverage INTERFACE)
if(TAVIMO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TAVIMO_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT TAVIMO_SANITIZER)
        message(STATUS "Building with -fsanitize=address,undefined for the fuzz targets")
        add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
            ${TAVIMO_SANITIZER_DEBUG_INFO})
        add_link_options(-fsanitize=address,undefined)
    elseif(NOT TAVIMO_SANITIZER STREQUAL "address,undefined")
        message(FATAL_ERROR "TAVIMO_FUZZ runs under 'address,undefined'; TAVIMO_SANITIZER is '${TAVIMO_SANITIZER}'")
    endif()
    target_compile_options(tavimo_fuzz_coverage INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Test and benchmark code of a sanitizer tree is compiled without optimisation: it is built
# far more often than it runs, and at -O1 the GoogleTest and GoogleMock templates take about
# twice as long to compile. The sanitizers check it alike; the library keeps -O1.
function(tavimo_unoptimised_when_sanitized)
    if(TAVIMO_SANITIZER)
        add_compile_options(-O0)
    endif()
endfunction()
