# Install time: the unit names the installed service and its configuration folder;
# the example configuration never replaces one already there.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(ZAVD_CONFDIR "/etc/zav")
else()
    set(ZAVD_CONFDIR "${CMAKE_INSTALL_PREFIX}/etc/zav")
endif()
set(ZAVD_EXEC "${CMAKE_INSTALL_PREFIX}/${ZAVD_BINDIR}/zavd")
set(ZAVD_CONF "${ZAVD_CONFDIR}/zavd.conf")
# systemd splits ExecStart at blanks: a path with one goes in double quotes.
foreach(var ZAVD_EXEC ZAVD_CONF)
    if(${var} MATCHES "[ \t]")
        set(${var} "\"${${var}}\"")
    endif()
endforeach()
set(unitdir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")

message(STATUS "Installing: $ENV{DESTDIR}${unitdir}/zavd.service")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${unitdir}")
configure_file("${ZAVD_UNIT_TEMPLATE}" "$ENV{DESTDIR}${unitdir}/zavd.service" @ONLY
               NO_SOURCE_PERMISSIONS)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${unitdir}/zavd.service")

set(conf "$ENV{DESTDIR}${ZAVD_CONFDIR}/zavd.conf")
if(EXISTS "${conf}")
    message(STATUS "Up-to-date (kept): ${conf}")
else()
    message(STATUS "Installing: ${conf}")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${ZAVD_CONFDIR}")
    file(COPY_FILE "${ZAVD_CONF_EXAMPLE}" "${conf}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${ZAVD_CONFDIR}/zavd.conf")
endif()

# The credential the unit loads: empty is no password. Only root may read it.
set(password "$ENV{DESTDIR}${ZAVD_CONFDIR}/mqtt-password")
if(NOT EXISTS "${password}")
    message(STATUS "Installing: ${password}")
    file(TOUCH "${password}")
    file(CHMOD "${password}" PERMISSIONS OWNER_READ OWNER_WRITE)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${ZAVD_CONFDIR}/mqtt-password")
endif()
