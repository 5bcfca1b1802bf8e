#pragma once

#include "platform/types.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// What the simulated controller and gateway share: the test's script for how answers leave (delay,
// split, coalesce, echo, silence) and the record of what crossed the line. Its state has a lock of
// its own, so a simulator never holds its own lock while it sleeps or writes. A simulator derives
// from it, which gives tests the same script calls on either.
class SimLineScript {
public:
    SimLineScript(const SimLineScript&) = delete;
    SimLineScript& operator=(const SimLineScript&) = delete;

    // Script. Each setting holds until changed unless its name says "Next".
    void SetDelayMs(int ms);                                   // pause before every answer
    void SplitNextReply(std::size_t bytesPerChunk, int gapMs); // next answer in pieces
    void CoalesceNextReplies(int count);                       // hold answers, send count in one write
    void EchoCommands(bool on);                                // send each command back first
    void StaySilent(bool on);                                  // answer nothing

    // Every well-formed command frame received, whole and in order.
    std::vector<std::vector<u8>> ReceivedFrames() const;
    // How many frames ReceivedFrames holds, without copying them.
    std::size_t FrameCount() const;
    // True once at least count frames have been received; false when the time ran out first.
    bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    void ClearReceivedFrames();
    // Bytes received that belonged to no well-formed frame.
    std::size_t DiscardedBytes() const;
    // Every write the simulator made on the line, in order: shows how replies were cut or joined.
    std::vector<std::vector<u8>> Writes() const;
    // Forgets the frames received and the writes made so far, so that a long run keeps no record.
    void ForgetTraffic();
    // Bytes read off the line and fully handled (answered, or found to need no answer), and bytes
    // written to it. With the program's own counts they tell when nothing is in flight.
    std::uint64_t BytesTaken() const { return m_bytesTaken; }
    std::uint64_t BytesWritten() const { return m_bytesWritten; }

protected:
    // Puts bytes on the line; the simulator records them with RecordWrite.
    using Write = std::function<void(const u8* bytes, std::size_t count)>;
    // The simulator's answer to the command at hand, or nothing when it stays quiet.
    using Reply = std::function<std::optional<std::vector<u8>>()>;

    SimLineScript() = default;
    ~SimLineScript() = default;

    // Records a received command and answers it as scripted: the echo first, then after the delay
    // the reply, which is not asked for while the line stays silent.
    void Respond(const std::vector<u8>& command, const Reply& reply, const Write& write);
    // Writes a reply whole, in the scripted pieces, or holds it to join the next ones.
    void Deliver(std::vector<u8> bytes, const Write& write);
    void RecordDiscarded(std::size_t count);
    void RecordWrite(const u8* bytes, std::size_t count);
    // Called once the bytes of one read have been fed and answered.
    void RecordTaken(std::size_t count) { m_bytesTaken += count; }
    // Sleeps, but returns early when the simulator is stopping.
    void Pause(int ms);
    // Ends every pause and delivery for good; the simulator's thread ends on Stopping().
    void Stop();
    bool Stopping() const { return m_stop; }
    const std::atomic<bool>& StopFlag() const { return m_stop; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_bytesTaken{0};
    std::atomic<std::uint64_t> m_bytesWritten{0};

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_delayMs = 0;
    std::size_t m_splitBytes = 0;
    int m_splitGapMs = 0;
    int m_coalesceCount = 0;
    std::vector<u8> m_held;
    int m_heldCount = 0;
    bool m_echo = false;
    bool m_silent = false;
    std::vector<std::vector<u8>> m_received;
    std::size_t m_discarded = 0;
    std::vector<std::vector<u8>> m_writes;
};
