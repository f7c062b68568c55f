# Install time: bin/zav and bin/zav-sim as relative symbolic links into the program
# folder, so the installed tree can be moved or staged with DESTDIR. The program finds
# its own folder through the link (the kernel's view of the executable), not bin.
file(RELATIVE_PATH relative "${ZAV_BINDIR_FULL}" "${ZAV_PROGRAMDIR_FULL}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${ZAV_BINDIR_FULL}")
foreach(program zav zav-sim)
    set(link "${ZAV_BINDIR_FULL}/${program}")
    message(STATUS "Installing: $ENV{DESTDIR}${link} -> ${relative}/${program}")
    file(REMOVE "$ENV{DESTDIR}${link}")
    file(CREATE_LINK "${relative}/${program}" "$ENV{DESTDIR}${link}" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
endforeach()
