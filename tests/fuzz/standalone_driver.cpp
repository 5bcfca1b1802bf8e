// Runs a fuzz target without libFuzzer: the seed files named after the run count, then a bounded
// number of pseudo-random inputs whose bytes lean towards the protocols' start, end and length
// values, so that frames actually form.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    for (int seed = 2; seed < argc; ++seed) {
        std::ifstream file(argv[seed], std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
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
