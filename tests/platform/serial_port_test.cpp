/*
 * Drives the serial port class over real pseudo-terminals: the test holds the master end and the
 * port opens the slave by its path. Bytes go in through one end and are compared at the other,
 * with loops bounded by a common time limit so that a stalled port fails instead of hanging. Other
 * tests look at the terminal settings, exclusive use, the receive ring when it overflows, a
 * hung-up line and the error texts. The last ones check the table of port paths, which an
 * environment variable can replace.
 */
#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Arrival over a real pseudo-terminal takes a moment; the loops wait for it, bounded.
constexpr auto kArrivalLimit = 20s;

// The period does not divide the usual block sizes: 4096 leaves a remainder of 80, so after a lost
// block of 4096 bytes the pattern continues 80 values off.
std::vector<u8> Pattern(std::size_t size) {
    std::vector<u8> bytes(size);
    // 251 is prime, so a lost, doubled or reordered block shows as a wrong byte.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = u8(i % 251);
    return bytes;
}

// Writes on a non-blocking descriptor, waiting while the line is full; gives up after the arrival
// limit, so a port that stops reading fails the test instead of hanging it.
std::size_t WriteAll(int fd, const std::vector<u8>& bytes) {
    std::size_t done = 0;
    auto limit = std::chrono::steady_clock::now() + kArrivalLimit;
    while (done < bytes.size() && std::chrono::steady_clock::now() < limit) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote > 0) {
            done += std::size_t(wrote);
        } else if (wrote < 0 && errno == EAGAIN) {
            // The wait is cut into 10 ms pieces so that the loop gets back to its time limit even
            // when the line never drains.
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, 10);
        } else if (!(wrote < 0 && errno == EINTR)) {
            // EINTR is retried by the loop; other errors, or a write of zero bytes, end it with a
            // short count that the caller compares with the size.
            break;
        }
    }
    return done;
}

// Reads through the port until expected bytes have come or the arrival limit passes.
std::vector<u8> DrainPort(CSerialPort& port, std::size_t expected) {
    std::vector<u8> received;
    u8 chunk[2124];
    auto limit = std::chrono::steady_clock::now() + kArrivalLimit;
    while (received.size() < expected && std::chrono::steady_clock::now() < limit) {
        // Read returns 0 at once when nothing is there, hence the short sleep in place of a busy
        // loop. Bytes beyond the expected count are not cut off, so surplus data shows up in the
        // caller's comparison.
        u32 got = port.Read(chunk, sizeof chunk);
        if (got == 0) std::this_thread::sleep_for(1ms);
        received.insert(received.end(), chunk, chunk + got);
    }
    return received;
}

// The counterpart of DrainPort at the test's own end. An error or end of file stops it early, and
// the shorter result then fails the caller's comparison.
std::vector<u8> DrainMaster(int master, std::size_t expected) {
    std::vector<u8> received;
    u8 chunk[4096];
    auto limit = std::chrono::steady_clock::now() + kArrivalLimit;
    while (received.size() < expected && std::chrono::steady_clock::now() < limit) {
        pollfd readable{master, POLLIN, 0};
        if (poll(&readable, 1, 10) <= 0) continue;
        ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;
        received.insert(received.end(), chunk, chunk + got);
    }
    return received;
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[256] = {};
        ASSERT_EQ(openpty(&m_master, &m_slave, name, nullptr, nullptr), 0) << std::strerror(errno);
        // With a blocking master, WriteAll would hang inside write once the line is full, and its
        // time limit would not be looked at.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_path = name;
    }
    void TearDown() override {
        if (m_slave >= 0) close(m_slave);
        if (m_master >= 0) close(m_master);
    }

    int m_master = -1;
    // Stays open beside the port's own descriptor. It keeps the terminal alive after the port
    // closes and lets tests query its state with ioctl.
    int m_slave = -1;
    CString m_path;
};

TEST_F(SerialPortTest, BytesFromTheLineArriveThroughRead) {
    CSerialPort port;
    ASSERT_TRUE(port.Open(m_path, 38400)) << port.LastErrorText().GetString();
    u8 none[16];
    EXPECT_EQ(port.Read(none, sizeof none), 0u) << "nothing has arrived yet";

    // The bytes are chosen for what a terminal in cooked mode would do to them: 0x11 and 0x13 are
    // flow control, 0x03 is the interrupt character, 0x7F erases, and '\r' may be turned into
    // '\n'.
    std::vector<u8> sent = {'Z', 0x00, 0xFF, 0x11, 0x13, '\r', '\n', 0x7F, 0x03};
    ASSERT_EQ(WriteAll(m_master, sent), sent.size());
    EXPECT_EQ(DrainPort(port, sent.size()), sent) << "raw mode passes every byte unchanged";
}

TEST_F(SerialPortTest, WriteReachesTheLineUnchanged) {
    CSerialPort port;
    ASSERT_TRUE(port.Open(m_path, 115200)) << port.LastErrorText().GetString();
    std::vector<u8> sent = {0x02, '\n', 0x00, 0xFF, '\r', 0x11, 0x13, 'q'};
    // Filled up with newlines, because output processing would put a carriage return before each
    // and make the result longer. At 3000 bytes the block also stays below the 4 KiB or so that
    // the kernel holds, as nobody reads the master until the write has returned.
    sent.resize(3000, 0x0A);
    EXPECT_EQ(port.Write(sent.data(), u32(sent.size()), SerialTimeouts{}), sent.size());
    EXPECT_EQ(DrainMaster(m_master, sent.size()), sent);
}

TEST_F(SerialPortTest, WriteGivesUpAfterTheTimeoutWhenTheLineTakesNoMore) {
    CSerialPort port;
    ASSERT_TRUE(port.Open(m_path, 9600)) << port.LastErrorText().GetString();
    // Nobody reads the master, so the line fills after a few KiB.
    std::vector<u8> big = Pattern(4 << 20);
    // The result is the count taken before giving up: above zero, since the line accepts the first
    // few KiB, and below the 4194304 bytes offered.
    u32 taken = port.Write(big.data(), u32(big.size()), SerialTimeouts{0, 50});
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, big.size());
}

TEST_F(SerialPortTest, LineIsRaw8N1WithoutFlowControlAtTheRequestedRate) {
    struct Case {
        u32 baud;
        speed_t speed;
    };
    for (Case c : {Case{9600, B9600}, Case{38400, B38400}, Case{115200, B115200}, Case{921600, B921600}}) {
        SCOPED_TRACE(c.baud);
        // Declared inside the loop, so the device has to be released at the end of each pass;
        // otherwise the next Open would be refused as in use.
        CSerialPort port;
        ASSERT_TRUE(port.Open(m_path, c.baud)) << port.LastErrorText().GetString();
        termios line{};
        ASSERT_TRUE(port.GetLineSettings(line));
        EXPECT_EQ(cfgetispeed(&line), c.speed);
        EXPECT_EQ(cfgetospeed(&line), c.speed);
        EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
        // Parity off, a single stop bit and no RTS/CTS handshake: together with CS8 this is the
        // 8N1 of the test's name.
        EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        // With IXON set the driver would swallow 0x11 and 0x13, and with ICRNL a '\r' would arrive
        // as '\n'.
        EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u);
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(line.c_oflag & OPOST, 0u);
        // VMIN and VTIME both zero make a read on the descriptor return at once with whatever has
        // arrived, even nothing.
        EXPECT_EQ(line.c_cc[VMIN], 0);
        EXPECT_EQ(line.c_cc[VTIME], 0);
    }
}

TEST_F(SerialPortTest, PortIsHeldExclusively) {
    CSerialPort first;
    ASSERT_TRUE(first.Open(m_path, 38400)) << first.LastErrorText().GetString();

    CSerialPort second;
    EXPECT_FALSE(second.Open(m_path, 38400));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Handle(), -1);
    // Two codes are accepted because a refusal can come from different places: EBUSY from opening
    // a terminal in exclusive mode, EWOULDBLOCK from a lock that is already held.
    EXPECT_TRUE(second.LastError() == EBUSY || second.LastError() == EWOULDBLOCK) << second.LastError();
    EXPECT_EQ(second.LastErrorText(), m_path + " is in use by another program");

    // The failed open leaves the holder working, and exclusive.
    int exclusive = 0;
    // Exclusive mode belongs to the terminal and not to one descriptor, so the fixture's slave
    // descriptor, opened earlier, can ask for it.
    ASSERT_EQ(ioctl(m_slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    ASSERT_EQ(WriteAll(m_master, {1, 2, 3}), 3u);
    EXPECT_EQ(DrainPort(first, 3), (std::vector<u8>{1, 2, 3}));
}

TEST_F(SerialPortTest, CloseReleasesThePortForTheNextOpen) {
    CSerialPort port;
    ASSERT_TRUE(port.Open(m_path, 38400)) << port.LastErrorText().GetString();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Handle(), -1);
    // Starts at 1 so that the expected 0 must come from the ioctl.
    int exclusive = 1;
    ASSERT_EQ(ioctl(m_slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the device stays open elsewhere, so the close must release it";
    // Closing a port that is already closed must do no harm.
    port.Close();

    CSerialPort other;
    ASSERT_TRUE(other.Open(m_path, 38400)) << other.LastErrorText().GetString();
    other.Close();
    // The same object is opened again, at another rate, after a different object has held the
    // device in between.
    ASSERT_TRUE(port.Open(m_path, 19200)) << port.LastErrorText().GetString();
    ASSERT_EQ(WriteAll(m_master, {'o', 'k'}), 2u);
    EXPECT_EQ(DrainPort(port, 2), (std::vector<u8>{'o', 'k'}));
}

TEST_F(SerialPortTest, ArrivalsWhileNobodyReadsAreKept) {
    CSerialPort port;
    ASSERT_TRUE(port.Open(m_path, 115200)) << port.LastErrorText().GetString();
    // Ten times what the kernel keeps for a terminal.
    std::vector<u8> sent = Pattern(40 * 1024);
    std::size_t written = 0;
    // The 40960 bytes do not fit in the kernel's buffer and nobody calls Read, so WriteAll can
    // finish only if the port takes the bytes in by itself meanwhile. The join comes before
    // written is looked at, which keeps the two threads from racing on it.
    std::thread writer([&] { written = WriteAll(m_master, sent); });
    std::this_thread::sleep_for(200ms);
    writer.join();
    ASSERT_EQ(written, sent.size());

    EXPECT_EQ(DrainPort(port, sent.size()), sent);
    EXPECT_EQ(port.DroppedBytes(), 0u);
}

TEST_F(SerialPortTest, FullRingKeepsTheOldestBytesAndCountsTheRest) {
    CSerialPort port;
    ASSERT_TRUE(port.Open(m_path, 115200)) << port.LastErrorText().GetString();
    const std::size_t extra = 10000;
    // Exceeds the ring by 10000 bytes, so exactly that many must be counted as dropped and the
    // first kReceiveRingSize bytes must survive.
    std::vector<u8> sent = Pattern(CSerialPort::kReceiveRingSize + extra);
    std::size_t written = 0;
    std::thread writer([&] { written = WriteAll(m_master, sent); });
    writer.join();
    ASSERT_EQ(written, sent.size());
    auto limit = std::chrono::steady_clock::now() + kArrivalLimit;
    // The writer is done when the kernel has accepted the last bytes, which may be before the port
    // has fetched them. The count is therefore awaited; draining earlier would free room in the
    // ring and spoil the numbers.
    while (port.DroppedBytes() < extra && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(port.DroppedBytes(), extra);

    std::vector<u8> kept(sent.begin(), sent.begin() + CSerialPort::kReceiveRingSize);
    EXPECT_EQ(DrainPort(port, kept.size()), kept);
    u8 more[16];
    EXPECT_EQ(port.Read(more, sizeof more), 0u);
}

TEST_F(SerialPortTest, HungUpLineReadsNothingAndStillCloses) {
    CSerialPort port;
    ASSERT_TRUE(port.Open(m_path, 38400)) << port.LastErrorText().GetString();
    close(m_master);
    // Marks the master as closed so that TearDown does not close the same descriptor number again.
    m_master = -1;
    std::this_thread::sleep_for(50ms);
    u8 buffer[64];
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    const u8 data[4] = {1, 2, 3, 4};
    // On a dead line the write has to come back with a short count, fewer than the four bytes,
    // instead of waiting for room.
    EXPECT_LT(port.Write(data, sizeof data, SerialTimeouts{}), sizeof data);
    port.Close();
    EXPECT_EQ(port.Handle(), -1);
}

TEST(SerialPortOpen, FailuresSayWhy) {
    CSerialPort port;
    EXPECT_FALSE(port.Open("/dev/quillmark-no-such-port", 38400));
    EXPECT_EQ(port.LastError(), ENOENT);
    EXPECT_EQ(port.LastErrorText(), "Cannot open /dev/quillmark-no-such-port: no such device");
    EXPECT_EQ(port.Handle(), -1);

    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Zero, a rate between the standard ones and one far above them. All three must be refused
    // with EINVAL, and the message repeats the rate that was asked for.
    for (u32 baud : {0u, 12345u, 1000000000u}) {
        SCOPED_TRACE(baud);
        EXPECT_FALSE(port.Open(name, baud));
        EXPECT_EQ(port.LastError(), EINVAL);
        EXPECT_EQ(port.LastErrorText(),
                  FormatText("Cannot open %s: %u baud is not a supported rate", name, baud));
        EXPECT_FALSE(port.IsOpen());
    }
    // A rejected rate leaves the port free.
    EXPECT_TRUE(port.Open(name, 57600)) << port.LastErrorText().GetString();
    port.Close();
    close(slave);
    close(master);
}

TEST(SerialPortOpen, PermissionDeniedNamesTheGroup) {
    // Root passes the permission check whatever the mode, so EACCES could not be provoked.
    if (geteuid() == 0) GTEST_SKIP() << "root opens every device";
    char path[] = "/tmp/quillmark-serial-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Mode 0 shuts out the owner as well, so opening the file fails before it matters that it is
    // no terminal.
    chmod(path, 0);
    CSerialPort port;
    EXPECT_FALSE(port.Open(path, 38400));
    EXPECT_EQ(port.LastError(), EACCES);
    // Just the beginning and the advice near the end are checked, since the text between them
    // depends on the system. Find gives 0 for a match at the very start and -1 for none.
    EXPECT_EQ(port.LastErrorText().Find("Permission denied opening "), 0);
    EXPECT_NE(port.LastErrorText().Find("; add your user to that group and log in again"), -1);
    unlink(path);
}

// Sets or removes an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    // A null value removes the variable, while an empty string sets it to empty; the port table
    // treats the two differently. The old value is copied before setenv can invalidate it.
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Kept as a pointer and used again in the destructor, so the name must outlive the object; the
    // callers pass string literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(ComPortTable, EnvironmentReplacesTheTable) {
    struct Case {
        const char* value;
        std::vector<CString> table;
    };
    // Empty parts between colons are dropped, so "/dev/pts/7::/tmp/sim:" gives two entries, and
    // the order of the list is kept. A variable that is set but empty gives an empty table.
    const Case cases[] = {
        {"/dev/pts/7", {"/dev/pts/7"}},
        {"/dev/pts/7::/tmp/sim:", {"/dev/pts/7", "/tmp/sim"}},
        {":/dev/ttyUSB3:/dev/ttyUSB1", {"/dev/ttyUSB3", "/dev/ttyUSB1"}},
        {"", {}},
        {":::", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ScopedEnvironment ports("QUILLMARK_SERIAL_PORTS", c.value);
        EXPECT_EQ(ComPortTable(), c.table);
        // Port numbers start at 1: number 1 is table entry 0. Zero and the number just past the
        // end both give an empty path.
        EXPECT_EQ(ComPortPath(0), "");
        for (std::size_t i = 0; i < c.table.size(); ++i)
            EXPECT_EQ(ComPortPath(int(i) + 1), c.table[i]);
        EXPECT_EQ(ComPortPath(int(c.table.size()) + 1), "");
    }
}

TEST(ComPortTable, WithoutEnvironmentListsOnlySerialDevicesInNumberOrder) {
    ScopedEnvironment ports("QUILLMARK_SERIAL_PORTS", nullptr);
    std::vector<CString> table = ComPortTable();
    // Maps a path to its kind and number, so that pairs compare by kind first and then by value:
    // /dev/ttyUSB10 becomes (0, 10) and follows (0, 2), where plain text order would put it first.
    // A path with none of the three prefixes gets kind -1 and fails the check below.
    auto rank = [](const CString& path) {
        for (int kind = 0; const char* prefix : {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS"}) {
            CString start(prefix);
            if (path.Left(start.GetLength()) == start)
                return std::pair(kind, std::atol(path.Mid(start.GetLength()).GetString()));
            ++kind;
        }
        return std::pair(-1, 0L);
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].GetString());
        EXPECT_GE(rank(table[i]).first, 0);
        // Strictly less, so a path listed twice fails too. A machine without serial devices gives
        // an empty table and passes.
        if (i > 0) EXPECT_LT(rank(table[i - 1]), rank(table[i]));
    }
}

} // namespace
