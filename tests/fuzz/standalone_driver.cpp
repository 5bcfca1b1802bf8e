// Runs a fuzz target without libFuzzer: the files named on the command line once each, or else a
// bounded number of pseudo-random inputs whose bytes lean towards the protocols' start, end and
// length values, so that frames actually form.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    if (argc > 1 && !std::isdigit(static_cast<unsigned char>(argv[1][0]))) {
        for (int i = 1; i < argc; ++i) {
            std::ifstream file(argv[i], std::ios::binary);
            if (!file) return 1;
            const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(file), {}};
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
        return 0;
    }
    long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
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
