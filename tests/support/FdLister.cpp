// A stand-in for a program the desktop starts: writes the numbers of the descriptors it
// was started with, one a line, to the file ZAV_FD_LIST names, then reads its feed to
// the end as the real one does.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main() {
    const char* listName = std::getenv("ZAV_FD_LIST");
    DIR* folder = ::opendir("/proc/self/fd");
    if (!listName || !folder)
        return 2;
    // Written to a temporary name first: the test reads the list once it appears whole.
    const std::string partName = std::string(listName) + ".part";
    std::FILE* list = std::fopen(partName.c_str(), "we");
    if (!list)
        return 2;
    const int own = ::dirfd(folder);
    const int listFd = ::fileno(list);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own && fd != listFd)
            std::fprintf(list, "%d\n", fd);
    }
    ::closedir(folder);
    if (std::fclose(list) != 0 || std::rename(partName.c_str(), listName) != 0)
        return 2;
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
