// The network status query against scripted peers on loopback addresses of a
// private network namespace: what is sent, which reply is taken.

#include "command_frame.h"
#include "udp_peer.h"
#include "udp_status_query.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using testbed::UdpPeer;

struct Answer {
    int result;
    Bytes reply;
    long long elapsedMs;
};

// Runs the query on a thread of its own so the test can play the printer meanwhile. The reply
// bytes are copied only for result 0, and elapsedMs covers the whole call.
std::future<Answer> QueryAsync(const QString& address)
{
    return std::async(std::launch::async, [address] {
        const auto start = std::chrono::steady_clock::now();
        unsigned char reply[kUdpReplyCapacity];
        std::size_t received = 0;
        const int result = QueryStatusUdp(address, reply, &received);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return Answer{result, result == 0 ? Bytes(reply, reply + received) : Bytes(),
                      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()};
    });
}

// Bytes counting up from seed and wrapping past 255, so replies are told apart by content.
// Pattern(3000, 7) cut to kUdpReplyCapacity bytes equals Pattern(kUdpReplyCapacity, 7).
Bytes Pattern(std::size_t size, unsigned char seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i);
    return bytes;
}

TEST(UdpStatusQuery, TakesTheFirstReplyFromThePrintersAddress)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Bytes>> datagrams;  // sender address, bytes, in order
        int result;
        Bytes reply;
    };
    const Bytes reply = Pattern(82, 0x10);
    // In "others first", two strangers' datagrams are skipped and the printer's third one is
    // taken. The eight- and seven-byte cases sit on either side of the minimum reply length. After
    // a too-short reply from the printer the query gives -5, even though a good reply follows,
    // because the first datagram from the printer's address ends the wait.
    const Case cases[] = {
        {"others first", {{"127.0.0.3", Pattern(82, 0x80)}, {"127.0.0.4", Pattern(40, 0x90)}, {"127.0.0.2", reply}}, 0,
         reply},
        {"eight bytes", {{"127.0.0.2", Pattern(8, 1)}}, 0, Pattern(8, 1)},
        {"seven bytes", {{"127.0.0.2", Pattern(7, 1)}, {"127.0.0.2", reply}}, -5, {}},
        {"longer than the buffer", {{"127.0.0.2", Pattern(3000, 7)}}, 0, Pattern(kUdpReplyCapacity, 7)},
    };
    UdpPeer printer("127.0.0.2", command_frame::kUdpPort);
    ASSERT_TRUE(printer.bound());
    for (const Case& c : cases) {
        std::future<Answer> answer = QueryAsync(QStringLiteral("127.0.0.2"));
        sockaddr_in client{};
        // receive fills `client` with the query's source address and port, and every sender in the
        // case then targets it.
        const Bytes query = printer.receive(&client);
        EXPECT_EQ(query, Bytes(command_frame::kStatusQuery.begin(), command_frame::kStatusQuery.end())) << c.what;
        for (const auto& [from, bytes] : c.datagrams) {
            // Every reply leaves from a port other than the one the query went to.
            UdpPeer sender(from, 0);
            sender.send(bytes, client);
        }
        const Answer got = answer.get();
        EXPECT_EQ(got.result, c.result) << c.what;
        EXPECT_EQ(got.reply, c.reply) << c.what;
        // Each case ends with a datagram from the printer's address, so none may reach the
        // timeout.
        EXPECT_LT(got.elapsedMs, kUdpReplyTimeoutMs) << c.what << ": a reply from the printer ends the wait";
    }
}

TEST(UdpStatusQuery, OthersDatagramsDoNotExtendTheWait)
{
    UdpPeer printer("127.0.0.2", command_frame::kUdpPort);
    ASSERT_TRUE(printer.bound());
    std::future<Answer> answer = QueryAsync(QStringLiteral("127.0.0.2"));
    sockaddr_in client{};
    // The query must have gone out before the stranger starts sending.
    ASSERT_FALSE(printer.receive(&client).empty());
    // A stranger sends all through the wait, for five times its length at
    // most: a wait begun anew at each datagram would outlast the stranger.
    UdpPeer stranger("127.0.0.3", 0);
    constexpr int kPauseMs = 100;
    int sent = 0;
    // One datagram every 100 ms. The loop stops when the query returns, or after 5 ×
    // kUdpReplyTimeoutMs / 100 datagrams.
    do {
        stranger.send(Pattern(82, 0x30), client);
        ++sent;
    } while (answer.wait_for(std::chrono::milliseconds(kPauseMs)) != std::future_status::ready
             && sent < 5 * kUdpReplyTimeoutMs / kPauseMs);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "still waiting after " << sent << " datagrams";
    const Answer got = answer.get();
    EXPECT_EQ(got.result, -5);
    // Allows 100 ms of slack against the full timeout: the stranger neither ended the wait early
    // nor counted as a reply.
    EXPECT_GE(got.elapsedMs, 1900);
}

TEST(UdpStatusQuery, AddressThatIsNoDottedIpv4SendsNothing)
{
    // Bound to every local address on the printer port, so a query sent to any loopback address
    // would land here.
    UdpPeer catcher("0.0.0.0", command_frame::kUdpPort);
    ASSERT_TRUE(catcher.bound());
    // inet_pton accepts only four dotted decimal parts with nothing around them. "127.1", "::1", a
    // trailing space and 256 are all refused.
    for (const char* address : {"", "printer.local", "127.1", "::1", "127.0.0.2 ", "127.0.0.256"}) {
        unsigned char reply[kUdpReplyCapacity];
        std::size_t received = 0;
        EXPECT_EQ(QueryStatusUdp(QString::fromLatin1(address), reply, &received), -1) << '"' << address << '"';
    }
    // The first datagram on this machine's port 9300 is the checkpoint sent after them.
    UdpPeer checkpoint("127.0.0.5", 0);
    // Had any refused address sent a query, that datagram would be received before "cp".
    checkpoint.send({'c', 'p'}, testbed::SocketAddress("127.0.0.1", command_frame::kUdpPort));
    EXPECT_EQ(catcher.receive(), (Bytes{'c', 'p'}));
}

}  // namespace
