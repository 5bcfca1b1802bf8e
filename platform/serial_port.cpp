/*
 * Drives a serial line through termios, with a reader thread between the kernel and the caller,
 * and numbers the machine's ports. Open locks the device, sets the line, makes a wake pipe and
 * starts ReaderLoop, which fills the ring that Read empties; both hold m_ringLock while they touch
 * it. Write goes straight to the descriptor. Close wakes and joins the reader before it closes
 * anything, and Fail uses it to undo a half-finished Open. ComPortTable builds the list that
 * ComPortPath indexes.
 */
#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Pause of the reader after a hang-up or a read error, so a dead line costs no processor time.
constexpr int kReaderRetryMs = 10;
constexpr std::size_t kReadChunkSize = 4096;

struct BaudRate {
    u32 baud;
    speed_t speed;
};

constexpr BaudRate kBaudRates[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
};

// Exact match against the table; speed stays untouched when the rate is not in it. The B constants
// are codes and not the rates themselves, so baud cannot be handed to termios directly.
bool SpeedOfBaud(u32 baud, speed_t& speed) {
    for (const auto& rate : kBaudRates) {
        if (rate.baud == baud) {
            speed = rate.speed;
            return true;
        }
    }
    return false;
}

// Supplies the group name for the permission hint in Fail. The result is empty when stat fails,
// the group has no entry or the entry does not fit into the scratch buffer; Fail then uses its
// shorter message.
CString GroupOfDevice(const CString& path) {
    struct stat info {};
    if (stat(path.GetString(), &info) != 0) return {};
    std::vector<char> scratch(4096);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(info.st_gid, &entry, scratch.data(), scratch.size(), &found) != 0 || !found) return {};
    return CString(found->gr_name);
}

// Setting fd to -1 makes a repeated call harmless, so Close can run on a port that is closed or
// half open.
void CloseDescriptor(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

} // namespace

// The error comes in as an argument because the calls made here and in Close may overwrite errno.
// The result is always false, so Open can return it directly.
bool CSerialPort::Fail(int error, const CString& path, const char* step) {
    m_lastError = error;
    if (error == EACCES || error == EPERM) {
        CString group = GroupOfDevice(path);
        if (group.IsEmpty())
            m_lastErrorText = FormatText("Permission denied opening %s", path.GetString());
        else
            m_lastErrorText =
                FormatText("Permission denied opening %s: the device belongs to group '%s'; add your "
                           "user to that group and log in again",
                           path.GetString(), group.GetString());
    } else if (error == EBUSY || error == EWOULDBLOCK) {
        // A lock held elsewhere makes flock report EWOULDBLOCK, while opening a terminal marked
        // exclusive gives EBUSY.
        m_lastErrorText = FormatText("%s is in use by another program", path.GetString());
    } else if (error == ENOENT || error == ENODEV || error == ENXIO) {
        m_lastErrorText = FormatText("Cannot open %s: no such device", path.GetString());
    } else {
        m_lastErrorText = FormatText("Cannot %s %s: %s", step, path.GetString(), std::strerror(error));
    }
    Close();
    return false;
}

bool CSerialPort::Open(const CString& path, u32 baud) {
    Close();
    m_lastError = 0;
    m_lastErrorText.Empty();

    // Checked before the device is opened, so a rate such as 250000, which the table lacks, fails
    // with EINVAL without touching the line.
    speed_t speed{};
    if (!SpeedOfBaud(baud, speed)) {
        m_lastError = EINVAL;
        m_lastErrorText =
            FormatText("Cannot open %s: %u baud is not a supported rate", path.GetString(), baud);
        return false;
    }

    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK keeps open from
    // waiting for a carrier, and makes a full output queue show up in Write as EAGAIN instead of
    // blocking there.
    m_fd = open(path.GetString(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return Fail(errno, path, "open");
    // TIOCEXCL alone does not stop root, and flock also holds between two opens in one process.
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) return Fail(errno, path, "lock");
    if (ioctl(m_fd, TIOCEXCL) != 0) return Fail(errno, path, "lock");
    // From here on Close has to clear the exclusive flag. A failure further up leaves it alone,
    // since it may belong to another holder.
    m_exclusive = true;

    termios settings{};
    if (tcgetattr(m_fd, &settings) != 0) return Fail(errno, path, "read the line settings of");
    cfmakeraw(&settings);
    // CSIZE is a field of several bits, so it is cleared before CS8 is set. CLOCAL ignores the
    // modem status lines and CREAD turns the receiver on.
    settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever is there; the waiting happens in poll.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0)
        return Fail(errno, path, "set the baud rate of");
    if (tcsetattr(m_fd, TCSANOW, &settings) != 0) return Fail(errno, path, "set the line settings of");

    int modemLines = TIOCM_DTR | TIOCM_RTS;
    // A pseudo-terminal has no modem lines; that is no reason to refuse it.
    if (ioctl(m_fd, TIOCMBIS, &modemLines) != 0 && errno != ENOTTY && errno != EINVAL)
        return Fail(errno, path, "raise DTR and RTS on");

    // The reader's poll has no time limit in normal running, so Close needs this pipe to wake it.
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(errno, path, "open");
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];

    // Close has joined the earlier reader and the next one starts below, so no reader is running
    // while the ring is reset.
    m_ring.assign(kReceiveRingSize, 0);
    m_ringHead = 0;
    m_ringCount = 0;
    m_dropped = 0;
    try {
        m_reader = std::thread(&CSerialPort::ReaderLoop, this);
    } catch (const std::system_error& error) {
        return Fail(error.code().value(), path, "start the reader of");
    }
    return true;
}

// The reader uses m_fd and m_wakeRead, so it must have ended before they are closed; otherwise it
// could poll a number that another open has since been given. On a closed port nothing is joinable
// and the descriptors are -1, so calling this again does nothing.
void CSerialPort::Close() {
    if (m_reader.joinable()) {
        const char stop = 1;
        while (write(m_wakeWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        m_reader.join();
    }
    CloseDescriptor(m_wakeRead);
    CloseDescriptor(m_wakeWrite);
    // The exclusive flag belongs to the terminal, not to this descriptor: it would outlive the
    // close while anything else still holds the device. Only the holder of the lock may clear it.
    if (m_exclusive) ioctl(m_fd, TIOCNXCL);
    m_exclusive = false;
    CloseDescriptor(m_fd);
}

// Runs until the wake pipe reports an event. After a failure backingOff gives one round of at most
// kReaderRetryMs on the pipe alone, then the port is watched again.
void CSerialPort::ReaderLoop() {
    std::vector<u8> chunk(kReadChunkSize);
    bool backingOff = false;
    for (;;) {
        // While backing off only the wake pipe is watched: a hung-up line reports POLLHUP at once,
        // whatever events are asked for.
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {m_fd, POLLIN, 0}};
        int ready = poll(fds, backingOff ? 1 : 2, backingOff ? kReaderRetryMs : -1);
        if (ready < 0) {
            if (errno != EINTR) backingOff = true;
            continue;
        }
        if (fds[0].revents != 0) return;
        // The pause ran out without a wake-up. The port was not polled in this round, so its
        // revents say nothing yet.
        if (backingOff) {
            backingOff = false;
            continue;
        }
        short events = fds[1].revents;
        // Tested before the hang-up flags, so bytes still waiting on a hung-up line are read
        // first.
        if (events & POLLIN) {
            ssize_t got = read(m_fd, chunk.data(), chunk.size());
            if (got > 0) {
                std::lock_guard<std::mutex> lock(m_ringLock);
                // A full ring keeps its old bytes and the surplus of the new ones is counted as
                // dropped. With m_ringHead 65000 and m_ringCount 500, tail is 65500; 100 new bytes
                // go 36 to the end of the ring and 64 to its start.
                std::size_t stored = std::min(std::size_t(got), kReceiveRingSize - m_ringCount);
                std::size_t tail = (m_ringHead + m_ringCount) % kReceiveRingSize;
                std::size_t firstPart = std::min(stored, kReceiveRingSize - tail);
                std::memcpy(m_ring.data() + tail, chunk.data(), firstPart);
                std::memcpy(m_ring.data(), chunk.data() + firstPart, stored - firstPart);
                m_ringCount += stored;
                m_dropped += std::size_t(got) - stored;
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                // An empty read after POLLIN would make poll return at once again and again, so it
                // pauses just like an error.
                backingOff = true;
            }
        } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            backingOff = true;
        }
    }
}

// Takes the oldest bytes, in two pieces when they wrap. With m_ringHead 65500 and 100 bytes to
// copy, 36 come from the end and 64 from the start, and m_ringHead becomes 64.
u32 CSerialPort::Read(u8* buffer, u32 max) {
    if (m_fd < 0 || !buffer || max == 0) return 0;
    std::lock_guard<std::mutex> lock(m_ringLock);
    std::size_t count = std::min(std::size_t(max), m_ringCount);
    std::size_t firstPart = std::min(count, kReceiveRingSize - m_ringHead);
    std::memcpy(buffer, m_ring.data() + m_ringHead, firstPart);
    std::memcpy(buffer + firstPart, m_ring.data(), count - firstPart);
    m_ringHead = (m_ringHead + count) % kReceiveRingSize;
    m_ringCount -= count;
    return u32(count);
}

// Returns the bytes taken so far, so a count below length means that the time ran out or the port
// failed.
u32 CSerialPort::Write(const u8* data, u32 length, const SerialTimeouts& timeouts) {
    if (m_fd < 0 || !data) return 0;
    // Physical I/O: the steady clock, not the program's clock, which tests may hold still.
    using std::chrono::steady_clock;
    // Multiplied in 64 bits, so a large length cannot wrap. With the default timeouts 100 bytes
    // get 10 * 100 + 50 = 1050 ms.
    auto limitMs = std::uint64_t(timeouts.m_nWriteMultiplierMs) * length + timeouts.m_nWriteConstantMs;
    auto deadline = steady_clock::now() + std::chrono::milliseconds(limitMs);
    u32 taken = 0;
    while (taken < length) {
        ssize_t wrote = write(m_fd, data + taken, length - taken);
        if (wrote > 0) {
            taken += u32(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_lastError = errno;
            break;
        }
        // The deadline is looked at after an attempt, so even a limit of 0 ms gets one write.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) break;
        pollfd writable{m_fd, POLLOUT, 0};
        // Waiting at most 1000 ms at a time keeps the value within int; a poll that times out goes
        // round the loop again.
        int ready = poll(&writable, 1, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        // Ready without POLLOUT means an error or a hang-up, so more waiting would not help.
        if (ready > 0 && !(writable.revents & POLLOUT)) break;
    }
    return taken;
}

bool CSerialPort::GetLineSettings(termios& settings) const {
    return m_fd >= 0 && tcgetattr(m_fd, &settings) == 0;
}

namespace {

// The number that follows the prefix, or -1 when the name is not prefix + digits.
long PortNumber(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
    // Nine digits stay below the limit of a 32-bit long, so strtol cannot overflow.
    if (digits.size() > 9) return -1;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// Sorts by number and not by text, so ttyUSB2 comes before ttyUSB10.
std::vector<CString> DevicesWithPrefix(const std::vector<std::string>& names, const std::string& prefix) {
    std::vector<std::pair<long, std::string>> found;
    for (const auto& name : names) {
        long number = PortNumber(name, prefix);
        if (number >= 0) found.emplace_back(number, name);
    }
    std::sort(found.begin(), found.end());
    std::vector<CString> paths;
    for (const auto& entry : found)
        paths.emplace_back("/dev/" + entry.second);
    return paths;
}

// Most /dev/ttyS* are placeholders without hardware; only a port with a known UART type is real.
bool HasUart(const CString& path) {
    int fd = open(path.GetString(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct info{};
    bool real = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    close(fd);
    return real;
}

std::vector<std::string> DeviceNames() {
    std::vector<std::string> names;
    if (DIR* dir = opendir("/dev")) {
        while (dirent* entry = readdir(dir))
            names.emplace_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

} // namespace

// USB adapters come first, then ACM devices, then ttyS ports with a UART: ttyS0, ttyACM0 and
// ttyUSB0 together make ttyUSB0 COM 1 and ttyS0 COM 3. Configured paths keep their given order and
// are not probed.
std::vector<CString> ComPortTable() {
    std::vector<CString> table;
    if (const char* configured = std::getenv("QUILLMARK_SERIAL_PORTS")) {
        std::string list(configured);
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            // Nothing between two colons adds no entry, so "/dev/a::/dev/b" yields two ports.
            if (end > start) table.emplace_back(list.substr(start, end - start));
            start = end + 1;
        }
        return table;
    }
    std::vector<std::string> names = DeviceNames();
    for (const char* prefix : {"ttyUSB", "ttyACM"}) {
        for (auto& path : DevicesWithPrefix(names, prefix))
            table.push_back(std::move(path));
    }
    for (auto& path : DevicesWithPrefix(names, "ttyS")) {
        if (HasUart(path)) table.push_back(std::move(path));
    }
    return table;
}

// The table is built anew on each call, so a number can mean another device after one is plugged
// in or removed.
CString ComPortPath(int port) {
    std::vector<CString> table = ComPortTable();
    if (port < 1 || std::size_t(port) > table.size()) return {};
    return table[std::size_t(port) - 1];
}
