# Warnings and Qt strictness shared by every target of the project.
add_library(kestrova_common INTERFACE)
target_compile_options(kestrova_common INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(kestrova_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_USE_QSTRINGBUILDER
    # Log lines carry the function and line, also in release builds.
    QT_MESSAGELOGCONTEXT)

# kestrova_add_library(NAME DIR LIBS...): one library per source folder,
# made of every .cpp/.h/.qrc directly in that folder.
function(kestrova_add_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC kestrova_common ${ARG_LIBS})
endfunction()
