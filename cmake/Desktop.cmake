# The desktop program is built on Qt 6 (Debian's 6.4). Without Qt it is left out, so that
# trees that build only the SDK (ThreadSanitizer, benchmarks) need not look for Qt at all:
# they pass -DTAVIMO_BUILD_DESKTOP=OFF.
if(TAVIMO_BUILD_DESKTOP)
    find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Widgets Network DBus Qml Quick QuickControls2 Test QuickTest
        ShaderTools LinguistTools Multimedia Xml)
    if(NOT Qt6_FOUND)
        message(STATUS "Qt 6 not found: the desktop program is not built")
        set(TAVIMO_BUILD_DESKTOP OFF)
    endif()
endif()

# Qt's headers take about half of compiling a desktop source (QtCore's containers, QtQml's
# registration templates, QtQuick's item): a target of the desktop program parses the ones
# it shares with most of its sources once, in a precompiled header.
function(tavimo_qt_precompiled_headers target)
    target_precompile_headers(${target} PRIVATE ${ARGN})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Lets ccache cache the files built with the precompiled header.
        target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
endfunction()

# One copy of the SDK in the process: the program holds the whole SDK and exports its
# symbols, and a library it loads (blobaccess) leaves the SDK's symbols undefined, so that
# both use the program's one log sink, SQLCipher set-up, mbedTLS hooks and static tables.
# The SDK stays a static library, as the sanitizer, fuzz and test builds link it.
function(tavimo_export_sdk target)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    target_link_options(${target} PRIVATE
        "LINKER:--whole-archive" "$<TARGET_FILE:communication-sdk>" "LINKER:--no-whole-archive")
    add_dependencies(${target} communication-sdk)
endfunction()

# The C++ that qmlcachegen writes for the QML files compiled ahead nests lambdas whose
# parameters repeat the enclosing function's names: its -Wshadow reports are about Qt's
# generator, not our code, and are switched off for those generated files only.
function(tavimo_quiet_qml_cache target)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/.+\\.cpp$")
    set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "-Wno-shadow")
endfunction()
