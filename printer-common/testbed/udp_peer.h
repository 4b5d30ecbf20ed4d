#pragma once

// A UDP socket bound to a loopback address of the test's choice, to play a
// printer or another sender. Use it inside the private network namespace.

#include <netinet/in.h>

#include <cstdint>
#include <vector>

namespace testbed {

// The IPv4 socket address of `ip` (dotted) and `port`.
sockaddr_in SocketAddress(const char* ip, std::uint16_t port);

class UdpPeer {
public:
    // Binds `ip` and `port`; port 0 takes a free one.
    UdpPeer(const char* ip, std::uint16_t port);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool bound() const { return bound_; }

    // The next datagram within 5 s (empty when none came), with its sender.
    std::vector<unsigned char> receive(sockaddr_in* sender = nullptr);

    void send(const std::vector<unsigned char>& data, const sockaddr_in& to);

private:
    int fd_;
    bool bound_ = false;
};

}  // namespace testbed
