// A serial port opened for writing records: "COMn" names the system's n-th
// port (/dev/ttyS<n-1>), set to 115200 baud, 8 data bits, no parity, one
// stop bit, with CTS output flow control and no software flow control.
#pragma once

#include <cstddef>
#include <string_view>

namespace plat {

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort() { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // False when the name is no "COMn", the port is missing or busy, or it
    // cannot be configured.
    bool Open(std::string_view name);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // True when every byte went out.
    bool Write(const void* data, size_t size);

private:
    int fd_ = -1;
};

}  // namespace plat
