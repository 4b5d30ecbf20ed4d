/*
 * Checks a printer address twice before any socket exists: first against the whole-text pattern,
 * then with inet_pton. It then sends one command frame to UDP port command_frame::kUdpPort and
 * leaves the wait for a reply to ReceiveFromPrinter, which is filtered to the destination address.
 * A failure before the frame goes out returns a negative result. Once the frame is sent the result
 * is UDP_OK whether or not an answer came, and `received` holds whatever ReceiveFromPrinter
 * returned.
 */
#include "udp_exchange.h"

#include "command_frame.h"
#include "udp_receive.h"
#include "udp_socket.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

bool IsIPValid(const QString& address)
{
    // Built once, on first use. anchoredPattern makes the match cover the whole text, so a
    // trailing newline or a leading space fails. Each part is 250–255, 200–249, or one to three
    // digits where a three-digit part starts with 0 or 1. So "256" and "0004" fail, while "010"
    // passes.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)")));
    return pattern.match(address).hasMatch();
}

int UDPSendRecvData(const QString& address, const unsigned char* frame, int frameLength, unsigned char* reply,
                    int capacity, int& received)
{
    // Set before any check, so every early return reports that nothing was received.
    received = -1;
    if (!IsIPValid(address))
        return UDP_BAD_ADDRESS;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(command_frame::kUdpPort);
    // The strict parser: "010.0.0.1" passes the pattern, but another parser
    // would read its first part as octal 8.
    if (inet_pton(AF_INET, address.toLatin1().constData(), &destination.sin_addr) != 1)
        return UDP_BAD_ADDRESS;

    UdpSocket socket;
    if (socket.fd() < 0)
        return UDP_NO_SOCKET;
    const ssize_t sent = sendto(socket.fd(), frame, static_cast<std::size_t>(frameLength), 0,
                                reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    // A failed sendto returns -1 and a partial one returns fewer bytes; both differ from
    // frameLength.
    if (sent != frameLength)
        return UDP_SEND_FAILED;

    // The timeout is given in milliseconds: 2 s becomes 2000.
    const ssize_t got = ReceiveFromPrinter(socket.fd(), destination.sin_addr, reply,
                                           static_cast<std::size_t>(capacity), kUdpReceiveTimeoutSeconds * 1000);
    received = static_cast<int>(got);
    return UDP_OK;
}
