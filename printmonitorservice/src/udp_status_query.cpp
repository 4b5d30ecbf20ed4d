/*
 * Sends the fixed status query frame to a printer's UDP port and keeps the first reply from the
 * printer's address. The address is parsed only by inet_pton, so any text it refuses returns -1
 * before a socket is made. A socket that cannot be had gives -2, a short send gives -3, and a
 * missing or too short reply gives -5.
 */
#include "udp_status_query.h"

#include "command_frame.h"
#include "udp_receive.h"
#include "udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

constexpr int kBadAddress = -1;
constexpr int kNoSocket = -2;
constexpr int kNotSent = -3;
constexpr int kNoReply = -5;
// A reply must be longer than its header.
constexpr std::size_t kMinimumReply = command_frame::kHeaderSize + 1;

}  // namespace

int QueryStatusUdp(const QString& address, unsigned char (&reply)[kUdpReplyCapacity], std::size_t* received)
{
    in_addr printer{};
    if (address.isEmpty() || inet_pton(AF_INET, address.toLatin1().constData(), &printer) != 1)
        return kBadAddress;
    UdpSocket socket;
    if (socket.fd() < 0)
        return kNoSocket;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(command_frame::kUdpPort);
    target.sin_addr = printer;
    const auto& query = command_frame::kStatusQuery;
    const ssize_t sent = sendto(socket.fd(), query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                                sizeof target);
    if (sent != static_cast<ssize_t>(query.size()))
        return kNotSent;
    // The array is taken by reference, so sizeof reply is kUdpReplyCapacity; a longer datagram is
    // cut to that length.
    const ssize_t got = ReceiveFromPrinter(socket.fd(), printer, reply, sizeof reply, kUdpReplyTimeoutMs);
    // A negative result from ReceiveFromPrinter also falls below the minimum. *received is written
    // only when the result is 0.
    if (got < static_cast<ssize_t>(kMinimumReply))
        return kNoReply;
    *received = static_cast<std::size_t>(got);
    return 0;
}
