#pragma once

#include "link/app_state.h"
#include "link/device.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "tests/support/recording_shell.h"

#include <functional>
#include <map>
#include <memory>

// The program's event loop as tests run it: the 10 ms service tick over the device slots and the
// socket notifications, on the real clock or on a virtual one. It installs itself as the shell's
// message pump, the socket notifier and the application state, and makes slot 0 current.
class TestLoop : public ISocketNotifier {
public:
    static constexpr std::int64_t kTickMs = 10;

    explicit TestLoop(RecordingShell& shell, bool virtualTime = false, int slotCount = kDeviceSlots);
    ~TestLoop() override;

    CDevice& Slot(int index) { return m_slots[std::size_t(index)]; }
    CAppState& State() { return m_state; }
    bool IsVirtual() const { return m_virtual != nullptr; }
    VirtualClock* Virtual() { return m_virtual.get(); }

    // One message: a due tick, else one ready socket; with nothing pending it blocks until the next
    // tick is due (the virtual clock jumps there).
    void PumpOne();
    void RunFor(double seconds);
    // Pumps until the condition holds or the time is over; returns the condition.
    bool RunUntil(const std::function<bool()>& condition, double seconds = 20.0);
    // Runs in steps of 0.2 s until the count of exchanges stops growing and no engine holds a queued
    // packet: for sequences that send without waiting (a gateway's controller list re-reads).
    void RunUntilSettled(const std::function<std::size_t()>& exchanges);
    long Ticks() const { return m_ticks; }
    // On the virtual clock: while this says bytes are still on their way between the program and a
    // simulator, time stands still and the loop runs extra ticks instead, so that an answer that
    // takes real time never looks late. Holds still for at most kSettleLimitMs of real time.
    void SettleWith(std::function<bool()> settled) { m_settled = std::move(settled); }
    static constexpr std::int64_t kSettleLimitMs = 3000;

    void Watch(CTcpSocket* socket, int fd, bool forRead, bool forWrite) override;
    void Unwatch(int fd) override;

private:
    struct Watched {
        CTcpSocket* socket;
        bool forRead;
        bool forWrite;
    };
    bool DispatchOneSocket(int timeoutMs);

    RecordingShell& m_shell;
    std::unique_ptr<VirtualClock> m_virtual;
    CAppState m_state;
    std::unique_ptr<CDevice[]> m_slots;
    int m_slotCount;
    std::map<int, Watched> m_watched;
    std::int64_t m_nextTickMs = 0;
    long m_ticks = 0;
    std::function<bool()> m_settled;
    std::int64_t m_unsettledSinceMs = -1; // real time
};
