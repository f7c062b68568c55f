# Install time: the desktop entry, its Exec naming the installed program.

# One argument of an Exec line by the Desktop Entry rules: % doubled; a path with a
# reserved character in double quotes, with " ` $ and \ escaped; then the string
# escape of the file format, which doubles every backslash once more and writes
# tabs and line breaks as \t and \n.
function(zav_exec_argument out path)
    string(REPLACE "%" "%%" arg "${path}")
    if(arg MATCHES "[ \t\n\"'\\><~|&;$*?#()`]")
        string(REPLACE "\\" "\\\\" arg "${arg}")
        string(REPLACE "\"" "\\\"" arg "${arg}")
        string(REPLACE "`" "\\`" arg "${arg}")
        string(REPLACE "$" "\\$" arg "${arg}")
        set(arg "\"${arg}\"")
    endif()
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\n" "\\n" arg "${arg}")
    string(REPLACE "\t" "\\t" arg "${arg}")
    set(${out} "${arg}" PARENT_SCOPE)
endfunction()

zav_exec_argument(ZAV_DESKTOP_EXEC "${ZAV_PROGRAMDIR_FULL}/zav")
# Written straight to its place, not through the build folder: an install as root would
# leave a file there that a later install as a user could not replace.
set(entry "${ZAV_APPLICATIONSDIR_FULL}/zav.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${ZAV_APPLICATIONSDIR_FULL}")
configure_file("${ZAV_DESKTOP_TEMPLATE}" "$ENV{DESTDIR}${entry}" @ONLY NO_SOURCE_PERMISSIONS)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
