#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Times a measured step and its reference in the same iterations and reports how many times the
// reference the step takes ("ratio"), so that the figure does not depend on the machine.
template <typename Step, typename Reference>
void RunRatio(benchmark::State& state, Step step, Reference reference) {
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> stepTime{0}, referenceTime{0};
    for (auto _ : state) {
        auto t0 = Clock::now();
        step();
        auto t1 = Clock::now();
        reference();
        auto t2 = Clock::now();
        stepTime += t1 - t0;
        referenceTime += t2 - t1;
    }
    state.counters["ratio"] = referenceTime.count() > 0 ? stepTime.count() / referenceTime.count() : 0;
}
