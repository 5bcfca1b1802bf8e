/*
 * Keeps the test's script and the traffic record behind one mutex. Respond is the way in for a
 * command: it asks for the answer, records the frame, wakes the waiters, then takes the answer
 * through the pause to Deliver. The lock is held only to copy settings or update records, never
 * across a Reply or Write call, so a write can call RecordWrite, which takes the same
 * non-recursive mutex.
 */
#include "tests/support/sim_line_script.h"

#include <algorithm>

void SimLineScript::SetDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_delayMs = std::max(ms, 0);
}

void SimLineScript::SplitNextReply(std::size_t bytesPerChunk, int gapMs) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_splitBytes = bytesPerChunk;
    m_splitGapMs = std::max(gapMs, 0);
}

// Starts a new batch: replies still held from an earlier one are dropped, not sent. With a count
// of 1 or less Deliver holds nothing.
void SimLineScript::CoalesceNextReplies(int count) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_coalesceCount = count;
    m_held.clear();
    m_heldCount = 0;
}

void SimLineScript::EchoCommands(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_echo = on;
}

void SimLineScript::StaySilent(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_silent = on;
}

std::vector<std::vector<u8>> SimLineScript::ReceivedFrames() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

std::size_t SimLineScript::FrameCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received.size();
}

bool SimLineScript::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
}

void SimLineScript::ClearReceivedFrames() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_received.clear();
}

std::size_t SimLineScript::DiscardedBytes() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_discarded;
}

std::vector<std::vector<u8>> SimLineScript::Writes() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_writes;
}

void SimLineScript::ForgetTraffic() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_received.clear();
    m_writes.clear();
}

void SimLineScript::Respond(const std::vector<u8>& command, const Reply& reply, const Write& write) {
    bool echo = false;
    bool silent = false;
    int delayMs = 0;
    {
        // Echo, silence and delay are fixed here for this command; a change made later, even
        // during its pause, applies to the next one.
        std::lock_guard<std::mutex> lock(m_lock);
        echo = m_echo;
        silent = m_silent;
        delayMs = m_delayMs;
    }
    std::optional<std::vector<u8>> answer;
    if (!silent) answer = reply();
    {
        // Recorded once answered, so a test that waited for the frame sees what it changed.
        std::lock_guard<std::mutex> lock(m_lock);
        m_received.push_back(command);
    }
    m_changed.notify_all();
    if (echo) write(command.data(), command.size());
    if (!answer) return;
    Pause(delayMs);
    Deliver(std::move(*answer), write);
}

void SimLineScript::Deliver(std::vector<u8> bytes, const Write& write) {
    std::size_t split = 0;
    int gapMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // With a count of 3, two replies are appended to m_held and the third call sends all three
        // joined. A pending split stays unused while replies are held, then cuts the joined bytes.
        if (m_coalesceCount > 1) {
            m_held.insert(m_held.end(), bytes.begin(), bytes.end());
            if (++m_heldCount < m_coalesceCount) return;
            bytes.swap(m_held);
            m_held.clear();
            m_heldCount = 0;
            m_coalesceCount = 0;
        }
        split = m_splitBytes;
        gapMs = m_splitGapMs;
        m_splitBytes = 0;
    }
    if (split == 0) {
        write(bytes.data(), bytes.size());
        return;
    }
    // Ten bytes with a split of 4 leave as 4, 4 and 2, with the gap before the second and the
    // third; stopping drops the pieces left.
    for (std::size_t at = 0; at < bytes.size() && !m_stop; at += split) {
        if (at > 0) Pause(gapMs);
        write(bytes.data() + at, std::min(split, bytes.size() - at));
    }
}

void SimLineScript::RecordDiscarded(std::size_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_discarded += count;
}

void SimLineScript::RecordWrite(const u8* bytes, std::size_t count) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_writes.emplace_back(bytes, bytes + count);
    m_bytesWritten += count;
}

void SimLineScript::Pause(int ms) {
    if (ms <= 0) return;
    std::unique_lock<std::mutex> lock(m_lock);
    // A received frame also signals m_changed, but the predicate looks only at m_stop, so the
    // pause goes on.
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void SimLineScript::Stop() {
    {
        // Set under the lock so that Pause cannot test the flag, miss this change and sleep
        // through the notification.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
}
