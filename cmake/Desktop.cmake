# The desktop program is built on Qt 6 (Debian's 6.4). Without Qt it is left out, so that
# trees that build only the SDK (ThreadSanitizer, benchmarks) need not look for Qt at all:
# they pass -DTAVIMO_BUILD_DESKTOP=OFF.
if(TAVIMO_BUILD_DESKTOP)
    find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Qml Quick Test QuickTest LinguistTools)
    if(NOT Qt6_FOUND)
        message(STATUS "Qt 6 not found: the desktop program is not built")
        set(TAVIMO_BUILD_DESKTOP OFF)
    endif()
endif()
