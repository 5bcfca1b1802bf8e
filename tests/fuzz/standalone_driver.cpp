// Runs a fuzz target without libFuzzer: the seed files of the directories given after the run count,
// then a bounded number of pseudo-random inputs whose bytes lean towards the protocols' start, end
// and length values, so that frames actually form.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void ReplaySeeds(const char* directory) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    for (int i = 2; i < argc; ++i)
        ReplaySeeds(argv[i]);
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
