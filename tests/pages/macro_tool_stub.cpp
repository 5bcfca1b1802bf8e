// Stands in for the macro compiler tool: writes the argument vector it was given, one argument a
// line, and the descriptors it inherited above standard error, to the file named by
// QUILLMARK_STUB_RECORD (written beside it and renamed, so a reader never sees half of it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("QUILLMARK_STUB_RECORD");
    if (!record || !*record) return 2;
    int inherited = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != dirfd(fds)) ++inherited;
        }
        closedir(fds);
    }
    const std::string partial = std::string(record) + ".part";
    FILE* out = std::fopen(partial.c_str(), "w");
    if (!out) return 3;
    std::fprintf(out, "argc=%d\n", argc);
    for (int i = 0; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fprintf(out, "inherited=%d\n", inherited);
    std::fclose(out);
    return std::rename(partial.c_str(), record) == 0 ? 0 : 4;
}
