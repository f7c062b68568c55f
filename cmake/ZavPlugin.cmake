# zav_add_plugin(<target> <file name> <class> <entry source> <library>)
# A part of the desktop program loaded only when it is used: the plugin <file name>
# (.so, .dll) in the build folder beside the program, as an install and a Windows
# deployment put it, and <target>'s "_static" twin, the same entry for a test that
# links it into its own executable, where the loader finds it first.
# The folder the program is built into, where the plugins go beside it.
if(NOT DEFINED ZAV_PLUGIN_OUTPUT_DIRECTORY)
    set(ZAV_PLUGIN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

function(zav_add_plugin target file_name class_name source library)
    qt_add_plugin(${target} SHARED CLASS_NAME ${class_name} OUTPUT_NAME ${file_name})
    target_sources(${target} PRIVATE ${source})
    target_link_libraries(${target} PRIVATE ${library})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${ZAV_PLUGIN_OUTPUT_DIRECTORY}
        RUNTIME_OUTPUT_DIRECTORY ${ZAV_PLUGIN_OUTPUT_DIRECTORY}
        INSTALL_RPATH "")
    if(NOT WIN32)
        # Its own copies of the program's code stay its own, and a library it forgot
        # to link shows at build time, not at the user's first click.
        target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL)
        if(NOT WITH_ASAN AND NOT WITH_FUZZERS)
            target_link_options(${target} PRIVATE LINKER:-z,defs)
        endif()
    endif()

    string(REGEX REPLACE "_plugin$" "" base ${target})
    qt_add_plugin(${base}_static STATIC CLASS_NAME ${class_name})
    target_sources(${base}_static PRIVATE ${source})
    target_link_libraries(${base}_static PUBLIC ${library})
endfunction()
