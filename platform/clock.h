#pragma once

#include <cstdint>
#include <ctime>

// Every wait and delay of the program reads time here: a monotonic millisecond clock (never
// processor time) and the calendar clock. Tests install a virtual clock so that a 15 s timeout
// takes no real time.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::int64_t NowMs() = 0;
    virtual std::time_t WallNow() = 0;
    // Blocks the calling thread without dispatching anything (the pauses that let a device
    // restart or reconfigure itself).
    virtual void SleepMs(std::int64_t ms) = 0;
};

class RealClock final : public IClock {
public:
    std::int64_t NowMs() override;
    std::time_t WallNow() override;
    void SleepMs(std::int64_t ms) override;
};

class VirtualClock final : public IClock {
public:
    explicit VirtualClock(std::time_t wallStart = 1767225600) : m_wallStart(wallStart) {}
    std::int64_t NowMs() override { return m_nowMs; }
    std::time_t WallNow() override { return m_wallStart + std::time_t(m_nowMs / 1000); }
    void SleepMs(std::int64_t ms) override { AdvanceMs(ms); }
    void AdvanceMs(std::int64_t ms) { m_nowMs += ms; }

private:
    std::int64_t m_nowMs = 0;
    std::time_t m_wallStart;
};

IClock& Clock();
// nullptr restores the real clock.
void SetClock(IClock* clock);
