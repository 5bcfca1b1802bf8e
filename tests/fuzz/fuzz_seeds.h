#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

// Seed inputs of a fuzz target: written as files into the directory that QUILLMARK_FUZZ_SEED_DIR
// names (the corpus the test run hands the fuzzer), so that the mutations start from real frames.
inline void WriteFuzzSeeds(const char* target, const std::vector<std::vector<std::uint8_t>>& seeds) {
    const char* dir = std::getenv("QUILLMARK_FUZZ_SEED_DIR");
    if (!dir || !*dir) return;
    mkdir(dir, 0755);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(dir) + "/" + target + "_seed_" + std::to_string(i);
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
            std::fclose(file);
        }
    }
}
