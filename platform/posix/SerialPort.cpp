/*
 * Opens a serial port from a COM-style name, sets it to raw 8N1 at 115200 baud with RTS/CTS flow
 * control, and writes buffers to it in full. The methods share fd_, which is negative while
 * closed. Open first closes the previous port, so a failed Open leaves none open, and stores the
 * descriptor only after the settings were accepted.
 */
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace plat {

bool SerialPort::Open(std::string_view name) {
    Close();
    if (name.size() < 4 || name.substr(0, 3) != "COM") return false;
    unsigned n = 0;
    auto [end, ec] = std::from_chars(name.data() + 3, name.data() + name.size(), n);
    // COM1 gives /dev/ttyS0 and COM256 gives /dev/ttyS255; COM1x fails because parsing stops
    // before the end of the name.
    if (ec != std::errc() || end != name.data() + name.size() || n == 0 || n > 256) return false;
    const std::string path = "/dev/ttyS" + std::to_string(n - 1);
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios tio{};
    // Exclusive, as the recorder must be the port's only writer.
    if (::ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CLOCAL | CREAD | CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SerialPort::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SerialPort::Write(const void* data, size_t size) {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        // A signal before the first byte means retry; a short write moves p on.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace plat
