if(TAVIMO_SANITIZER)
    message(STATUS "Building with -fsanitize=${TAVIMO_SANITIZER}")
    add_compile_options(-fsanitize=${TAVIMO_SANITIZER} -fno-omit-frame-pointer -g -O1)
    add_link_options(-fsanitize=${TAVIMO_SANITIZER})
    if(TAVIMO_SANITIZER MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# Fuzzing: everything is instrumented for libFuzzer's coverage and checked by
# AddressSanitizer and UndefinedBehaviorSanitizer; each target adds libFuzzer itself
# (fuzz/CMakeLists.txt).
if(TAVIMO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TAVIMO_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(TAVIMO_SANITIZER)
        message(FATAL_ERROR "TAVIMO_FUZZ brings its own sanitizers; leave TAVIMO_SANITIZER empty")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()
