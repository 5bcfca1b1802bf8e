// Runs a fuzz target without libFuzzer: its seeds first (the files of the folders named after the
// run count, which the target's initialisation may fill), then a bounded number of pseudo-random
// inputs whose bytes lean towards the protocols' start, end and length values, so that frames
// actually form.
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

void ReplayFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream file(folder + "/" + entry->d_name, std::ios::binary);
        std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    closedir(dir);
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    for (int i = 2; i < argc; ++i)
        ReplayFolder(argv[i]);
    std::mt19937 random(1);
    const std::uint8_t favourites[] = {0x00, 0x01, 0x02, 0x03, 0x06, 0x10, 0x20, 0xFF};
    std::vector<std::uint8_t> input;
    for (long run = 0; run < runs; ++run) {
        input.resize(random() % 4300);
        for (auto& byte : input)
            byte = random() % 3 ? favourites[random() % sizeof favourites] : std::uint8_t(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}
