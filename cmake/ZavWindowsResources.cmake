# zav_windows_resources(<target> <description>): the icon, the manifest and the version
# information compiled into a Windows program (packaging/windows/program.rc.in).
function(zav_windows_resources target description)
    set(ZAV_RC_ICON ${ZAV_ICON_FILE})
    set(ZAV_RC_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
    set(ZAV_RC_NAME ${target})
    set(ZAV_RC_DESCRIPTION ${description})
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # The icon file is rendered by a rule of the icon folder: built first, and a change
    # of it or of the manifest recompiles the resources.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ZAV_ICON_FILE};${ZAV_RC_MANIFEST}")
    add_dependencies(${target} zav_icon_file)
endfunction()
