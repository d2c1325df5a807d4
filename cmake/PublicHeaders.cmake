# Every public header compiles on its own with nothing but the public include folder on the
# path: the desktop program and the attachment library see no other.
file(GLOB public_headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/include/communication-sdk/*.h")
set(public_header_sources)
foreach(header IN LISTS public_headers)
    get_filename_component(name "${header}" NAME)
    set(source "${CMAKE_BINARY_DIR}/public-headers/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"communication-sdk/${name}\"\n")
    list(APPEND public_header_sources "${source}")
endforeach()
add_library(tavimo_public_headers OBJECT ${public_header_sources})
target_include_directories(tavimo_public_headers PRIVATE "${PROJECT_SOURCE_DIR}/include")
target_link_libraries(tavimo_public_headers PRIVATE tavimo_warnings)

# The facade as an application uses it: derived from and called with the same folder only.
add_library(tavimo_public_facade_application OBJECT "${PROJECT_SOURCE_DIR}/cmake/public-headers/FacadeApplication.cpp")
target_include_directories(tavimo_public_facade_application PRIVATE "${PROJECT_SOURCE_DIR}/include")
target_link_libraries(tavimo_public_facade_application PRIVATE tavimo_warnings)
