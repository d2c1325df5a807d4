# The icon table qml/icons.qml, generated from the icon fonts' glyph list (only when the list
# or the generator changes) and compiled into the module with the other QML files.
add_executable(tavimo_icon_generator
    "${CMAKE_CURRENT_LIST_DIR}/generator/main.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/generator/IconList.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/generator/IconTableWriter.cpp")
target_link_libraries(tavimo_icon_generator PRIVATE Qt6::Core tavimo_warnings)

# Run in the build, instrumented like the rest of the tree: what Qt keeps until exit is no
# leak of ours.
set(generated_icon_table "${CMAKE_CURRENT_BINARY_DIR}/generated/qml/icons.qml")
add_custom_command(OUTPUT "${generated_icon_table}"
    COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
        "$<TARGET_FILE:tavimo_icon_generator>" "${TAVIMO_ICON_FONTS_DIR}" "${generated_icon_table}"
    DEPENDS tavimo_icon_generator "${TAVIMO_ICON_FONTS_DIR}/metadata/icons.yml" "${TAVIMO_ICON_FONTS_DIR}/package.json"
    COMMENT "Generating the icon table"
    VERBATIM)
# Qt copies the module's QML files for its tools when the tree is configured: until the first
# build writes the table, an empty file stands in for it.
if(NOT EXISTS "${generated_icon_table}")
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/generated/qml")
    file(TOUCH "${generated_icon_table}")
endif()
set_source_files_properties("${generated_icon_table}" PROPERTIES QT_RESOURCE_ALIAS "qml/icons.qml" GENERATED TRUE)
qt_target_qml_sources(tavimo_desktop PREFIX "/" QML_FILES "${generated_icon_table}")
# The tests check that the generator gives these bytes again.
set_target_properties(tavimo_desktop PROPERTIES TAVIMO_ICON_TABLE "${generated_icon_table}")
