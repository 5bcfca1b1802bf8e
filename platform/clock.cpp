/*
 * Keeps one process-wide clock pointer behind Clock() and SetClock(), with the real clock as its
 * start value and fallback, so the pointer is not null. The installed clock is not owned here.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace {
RealClock g_realClock;
IClock* g_clock = &g_realClock;
} // namespace

std::int64_t RealClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::time_t RealClock::WallNow() {
    return std::time(nullptr);
}

void RealClock::SleepMs(std::int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

IClock& Clock() {
    return *g_clock;
}

void SetClock(IClock* clock) {
    g_clock = clock ? clock : &g_realClock;
}
