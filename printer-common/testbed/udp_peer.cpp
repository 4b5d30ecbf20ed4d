/*
 * Gives a test a bound IPv4 UDP socket that waits a fixed 5 seconds for a datagram and can send to
 * any address. The constructor creates and binds the descriptor, bound() reports whether both
 * steps worked, and the destructor closes it.
 */
#include "udp_peer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testbed {

sockaddr_in SocketAddress(const char* ip, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

UdpPeer::UdpPeer(const char* ip, std::uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    const sockaddr_in local = SocketAddress(ip, port);
    // When socket() fails, fd_ is -1 and the && stops bind from being called, so bound_ stays
    // false.
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

UdpPeer::~UdpPeer()
{
    if (fd_ >= 0)
        close(fd_);
}

std::vector<unsigned char> UdpPeer::receive(sockaddr_in* sender)
{
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, 5000) != 1)
        return {};
    // 70000 bytes is more than the largest IPv4 UDP payload (65507), so a datagram is never cut
    // short.
    std::vector<unsigned char> data(70000);
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
    // A failed recvfrom (-1) gives an empty vector, which callers cannot tell apart from a
    // timeout.
    data.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (sender != nullptr)
        *sender = from;
    return data;
}

void UdpPeer::send(const std::vector<unsigned char>& data, const sockaddr_in& to)
{
    sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace testbed
