# Install time: the absolute folders of this install (without DESTDIR, which only
# stages the files; links and the desktop entry name the final places).
function(zav_install_path out dir)
    if(IS_ABSOLUTE "${dir}")
        set(path "${dir}")
    else()
        set(path "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    get_filename_component(path "${path}" ABSOLUTE)
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

zav_install_path(ZAV_PROGRAMDIR_FULL "${ZAV_PROGRAMDIR}")
zav_install_path(ZAV_BINDIR_FULL "${ZAV_BINDIR}")
zav_install_path(ZAV_APPLICATIONSDIR_FULL "${ZAV_APPLICATIONSDIR}")
