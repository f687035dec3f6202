#include "platform/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pc {

namespace {

speed_t speedFor(unsigned bitsPerSecond) {
    switch (bitsPerSecond) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return B38400;
    }
}

std::string reasonText(int err) {
    std::string reason = std::strerror(err);
    if (err == EACCES || err == EPERM)
        reason += " (the user needs to be in the dialout group: sudo adduser $USER dialout, then log in again)";
    return reason;
}

class TtyDevice final : public SerialDevice {
public:
    TtyDevice(int fd, const termios& saved, bool savedValid) : fd_(fd), saved_(saved), savedValid_(savedValid) {
        if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
        receiver_ = std::thread([this] { receiveLoop(); });
    }

    ~TtyDevice() override {
        stop_.store(true);
        if (wakePipe_[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &c, 1);
        }
        ring.wakeWriter();
        if (receiver_.joinable()) receiver_.join();
        // Modem-control outputs off, then the line as it was.
        setDtr(false);
        setRts(false);
        if (savedValid_) ::tcsetattr(fd_, TCSANOW, &saved_);
        ::close(fd_);
        if (wakePipe_[0] >= 0) ::close(wakePipe_[0]);
        if (wakePipe_[1] >= 0) ::close(wakePipe_[1]);
    }

    void sendRaw(std::uint8_t byte) override {
        // Like the BIOS send service, give up after about a second when the
        // line takes nothing.
        for (int tries = 0; tries < 2; ++tries) {
            const ssize_t n = ::write(fd_, &byte, 1);
            if (n == 1) return;
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        }
    }

    void setDtr(bool on) override { setLine(TIOCM_DTR, on); }
    void setRts(bool on) override { setLine(TIOCM_RTS, on); }

    void discardInput() override {
        // The receive thread drops what it read before this moment, the
        // system's buffer is emptied, then the ring.
        discardGeneration_.fetch_add(1);
        ::tcflush(fd_, TCIFLUSH);
        ring.discardUnread();
    }

    bool dataSetReady() override {
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
            // No modem lines (a pseudo-terminal): the cable counts as
            // connected. Any other failure (EIO: the line hung up, an adapter
            // pulled out) leaves no line at all, so no cable.
            return errno == ENOTTY || errno == EINVAL;
        }
        return (bits & TIOCM_DSR) != 0;
    }

private:
    void setLine(int bit, bool on) {
        ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);  // no modem lines: nothing to do
    }

    // Stands in for the receive interrupt: every byte the line delivers goes
    // into the ring, in order. While the ring is full the bytes already read
    // wait here, and the rest in the system's buffer.
    void receiveLoop() {
        std::uint8_t buffer[256];
        while (!stop_.load()) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
            const int ready = ::poll(p, wakePipe_[0] >= 0 ? 2 : 1, wakePipe_[0] >= 0 ? -1 : 100);
            if (stop_.load()) break;
            if (ready <= 0) continue;
            if (p[0].revents & POLLIN) {
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                // Taken after the read: a discard before it has emptied the
                // system's buffer, so these bytes came later and are kept.
                const unsigned generation = discardGeneration_.load();
                if (n > 0) {
                    // Bytes read before a discard are dropped with the rest.
                    for (ssize_t i = 0; i < n && !stop_.load() && discardGeneration_.load() == generation; ++i) {
                        while (discardGeneration_.load() == generation && !ring.put(buffer[i])) {
                            if (!ring.waitForRoom() && stop_.load()) return;
                        }
                    }
                    continue;
                }
            }
            if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL) || !(p[0].revents & POLLIN)) {
                // The other end hung up (a pseudo-terminal whose master is
                // gone, an adapter pulled out): look again now and then
                // instead of spinning.
                pollfd w{wakePipe_[0], POLLIN, 0};
                ::poll(&w, wakePipe_[0] >= 0 ? 1 : 0, 200);
            }
        }
    }

    int fd_;
    termios saved_;
    bool savedValid_;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> discardGeneration_{0};
    std::thread receiver_;
};

}  // namespace

std::string serialDevicePath(int port) {
    const char* name = port == 0 ? "ZELT_COM1" : "ZELT_COM2";
    const char* value = std::getenv(name);
    if (value && *value) return value;
    return port == 0 ? "/dev/ttyS0" : "/dev/ttyS1";
}

std::unique_ptr<SerialDevice> openSerialDevice(int port, unsigned bitsPerSecond, std::string& error) {
    const std::string path = serialDevicePath(port);
    // Non-blocking, so neither the open nor a write waits for a carrier.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "serial port " + path + ": " + reasonText(errno);
        return nullptr;
    }
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        error = "serial port " + path + ": " + reasonText(errno);
        ::close(fd);
        return nullptr;
    }
    termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    raw.c_iflag |= IGNBRK;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS | HUPCL);
    raw.c_cflag |= CS8 | CSTOPB | CREAD | CLOCAL;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::cfsetispeed(&raw, speedFor(bitsPerSecond));
    ::cfsetospeed(&raw, speedFor(bitsPerSecond));
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        error = "serial port " + path + ": " + reasonText(errno);
        ::tcsetattr(fd, TCSANOW, &saved);
        ::close(fd);
        return nullptr;
    }
    // Bytes that arrived before the port was opened were never received.
    ::tcflush(fd, TCIFLUSH);
    auto device = std::make_unique<TtyDevice>(fd, saved, true);
    // DTR and RTS off, as the port starts.
    device->setDtr(false);
    device->setRts(false);
    return device;
}

}  // namespace pc
