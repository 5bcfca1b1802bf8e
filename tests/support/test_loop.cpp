/*
 * Runs the service ticks and the socket notifications on the calling thread, one step per PumpOne.
 * The Run methods call it in a loop, and the shell's pump hook leads to the same function, so a
 * wait inside a tick can re-enter it. A due tick comes first, then one ready socket; when there is
 * neither, the loop blocks in poll or moves the virtual clock, unless it is holding that clock
 * still for bytes in flight.
 */
#include "tests/support/test_loop.h"

#include <cstdint>
#include <poll.h>
#include <vector>

TestLoop::TestLoop(RecordingShell& shell, bool virtualTime, int slotCount)
    : m_shell(shell), m_slots(new CDevice[std::size_t(slotCount)]), m_slotCount(slotCount) {
    if (virtualTime) {
        // Installed before the first tick time is computed below, so that m_nextTickMs is on the
        // same clock PumpOne compares it with.
        m_virtual = std::make_unique<VirtualClock>();
        SetClock(m_virtual.get());
    }
    SetAppState(&m_state);
    SetSocketNotifier(this);
    m_shell.pump = [this] { PumpOne(); };
    m_nextTickMs = Clock().NowMs() + kTickMs;
    g_pCurrentDevice = &m_slots[0];
    g_pCurrentNode = &m_slots[0].m_aNodes[kControllerNodeAddress];
}

TestLoop::~TestLoop() {
    // Close the transports while the notifier still exists, then detach everything installed.
    for (int i = 0; i < m_slotCount; ++i) {
        m_slots[std::size_t(i)].m_connection.CloseComHandle();
        m_slots[std::size_t(i)].m_connection.m_socket.Close();
    }
    // What was installed points into this object, whose members are destroyed after this body, so
    // each pointer is withdrawn first.
    m_shell.pump = nullptr;
    SetSocketNotifier(nullptr);
    SetAppState(nullptr);
    if (m_virtual) SetClock(nullptr);
    g_pCurrentDevice = nullptr;
    g_pCurrentNode = nullptr;
}

void TestLoop::Watch(CTcpSocket* socket, int fd, bool forRead, bool forWrite) {
    m_watched[fd] = Watched{socket, forRead, forWrite};
}

void TestLoop::Unwatch(int fd) {
    m_watched.erase(fd);
}

bool TestLoop::DispatchOneSocket(int timeoutMs) {
    if (m_watched.empty()) {
        if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
        return false;
    }
    std::vector<pollfd> fds;
    for (const auto& [fd, watched] : m_watched)
        fds.push_back(
            pollfd{fd, short((watched.forRead ? POLLIN : 0) | (watched.forWrite ? POLLOUT : 0)), 0});
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return false;
    for (const auto& ready : fds) {
        if (!ready.revents) continue;
        auto it = m_watched.find(ready.fd);
        if (it == m_watched.end()) continue;
        // A copy, because the notification may lead to Unwatch, which erases the map entry.
        Watched watched = it->second;
        // poll reports errors and hang-ups unasked; a socket waiting to write gets them through
        // NotifyWritable.
        if (watched.forWrite && (ready.revents & (POLLOUT | POLLERR | POLLHUP)))
            watched.socket->NotifyWritable();
        else if (watched.forRead)
            watched.socket->NotifyReadable();
        return true; // one message per pump
    }
    return false;
}

void TestLoop::PumpOne() {
    std::int64_t now = Clock().NowMs();
    // Missed ticks are not made up: one due at 1010 but run at 1037 puts the next at 1047.
    if (now >= m_nextTickMs) {
        // A fresh timer for every tick, so that a tick may run again inside a wait of this one.
        m_nextTickMs = now + kTickMs;
        ++m_ticks;
        RunServiceTick(m_slots.get(), m_slotCount);
        return;
    }
    if (DispatchOneSocket(0)) return;
    if (m_virtual) {
        if (m_settled && !m_settled()) {
            // The hold is timed on the real clock because the virtual one stands still meanwhile.
            // Its extra ticks leave m_nextTickMs alone.
            const std::int64_t real = RealClock().NowMs();
            if (m_unsettledSinceMs < 0) m_unsettledSinceMs = real;
            if (real - m_unsettledSinceMs < kSettleLimitMs) {
                DispatchOneSocket(1);
                ++m_ticks;
                RunServiceTick(m_slots.get(), m_slotCount);
                return;
            }
        }
        // Settled, or the limit is used up: the virtual clock moves on to the next tick, and a
        // later hold gets the full limit again.
        m_unsettledSinceMs = -1;
        m_virtual->AdvanceMs(m_nextTickMs - now);
        return;
    }
    DispatchOneSocket(int(m_nextTickMs - now));
}

void TestLoop::RunFor(double seconds) {
    std::int64_t end = Clock().NowMs() + std::int64_t(seconds * 1000.0);
    while (Clock().NowMs() < end)
        PumpOne();
}

bool TestLoop::RunUntil(const std::function<bool()>& condition, double seconds) {
    std::int64_t end = Clock().NowMs() + std::int64_t(seconds * 1000.0);
    while (!condition()) {
        if (Clock().NowMs() >= end) return condition();
        PumpOne();
    }
    return true;
}

void TestLoop::RunUntilSettled(const std::function<std::size_t()>& exchanges) {
    auto queued = [this] {
        for (int i = 0; i < m_slotCount; ++i)
            if (m_slots[std::size_t(i)].m_connection.m_ruv.m_nQueued ||
                m_slots[std::size_t(i)].m_connection.m_zel.m_nQueued)
                return true;
        return false;
    };
    // Two quiet rounds in a row: on a loaded machine one round may pass before a reply is read.
    for (int quiet = 0; quiet < 2;) {
        const std::size_t seen = exchanges();
        RunFor(0.2);
        // If the count goes 5, 5, 7, 7, 7 with empty queues, the growth to 7 resets quiet to 0 and
        // the last two rounds end the loop. There is no time limit, so the traffic must die down
        // by itself.
        quiet = seen == exchanges() && !queued() ? quiet + 1 : 0;
    }
}
