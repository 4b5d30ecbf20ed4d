// The address check and the UDP exchange against the simulated printer and
// scripted senders on loopback addresses of a private network namespace.

#include "command_frame.h"
#include "net_reply_builder.h"
#include "sim_printer.h"
#include "udp_exchange.h"
#include "udp_peer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <chrono>
#include <future>
#include <vector>

namespace {

using net_reply::Bytes;
using net_reply::Hex;

const Bytes kCleaning = Hex("A5 00 07 50 E0 2E 02 01 01 01");

struct Exchange {
    int result;
    int received;
    Bytes reply;
};

Exchange RunExchange(const QString& address, const Bytes& frame = kCleaning)
{
    unsigned char reply[1024] = {};
    int received = -99;
    const int result =
        UDPSendRecvData(address, frame.data(), static_cast<int>(frame.size()), reply, sizeof reply, received);
    return {result, received, Bytes(reply, reply + std::max(received, 0))};
}

struct TimedExchange {
    Exchange exchange;
    long long elapsedMs;
};

// The exchange with the printer at 127.0.0.2, in a thread of its own while
// the test plays the printer and the other senders.
std::future<TimedExchange> StartExchange()
{
    return std::async(std::launch::async, [] {
        const auto start = std::chrono::steady_clock::now();
        const Exchange exchange = RunExchange(QStringLiteral("127.0.0.2"));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return TimedExchange{exchange, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()};
    });
}

TEST(IsIPValid, MatchesTheWholeTextOnly)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"192.168.1.20", true},    {"0.0.0.0", true},        {"255.255.255.255", true}, {"127.0.0.2", true},
        {"010.0.0.1", true},       {"1.02.3.4", true},       {"192.168.1.256", false},  {"10.0.0", false},
        {"1.2.3.45678", false},    {"1.2.3.0004", false},    {"1.2.3.4.", false},       {".1.2.3.4", false},
        {"1.2.3.4\n", false},      {" 1.2.3.4", false},      {"1.2.3.4x", false},       {"a.b.c.d", false},
        {"1.2.3.-4", false},       {"", false},              {"1,2,3,4", false},        {"300.1.1.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIPValid(QString::fromLatin1(c.text)), c.valid) << c.text;
    // Digits of other scripts are no address digits.
    EXPECT_FALSE(IsIPValid(QStringLiteral("１.2.3.4")));
    EXPECT_FALSE(IsIPValid(QStringLiteral("١.2.3.4")));
}

TEST(UdpExchange, AnAddressThatIsNoStrictDottedQuadSendsNothing)
{
    testbed::SimPrinter printer("127.0.0.2");
    ASSERT_TRUE(printer.waitListening());
    printer.setReply(Hex("A5 00 04 50 E0 2E 02"));
    // The last two would reach the printer if their parts were read as octal.
    for (const char* address : {"192.168.1.256", "10.0.0", "1.2.3.45678", "010.0.0.1", "127.0.0.02",
                                "127.000.000.002", "", "printer.local"}) {
        const Exchange exchange = RunExchange(QString::fromLatin1(address));
        EXPECT_EQ(exchange.result, -1) << address;
        EXPECT_EQ(exchange.received, -1) << address;
    }
    // A checkpoint the printer answers: the only frame it ever saw.
    const Exchange checkpoint = RunExchange(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(checkpoint.result, 0);
    EXPECT_EQ(checkpoint.reply, Hex("A5 00 04 50 E0 2E 02"));
    const auto frames = printer.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].hex, testbed::hexText(kCleaning));
}

TEST(UdpExchange, TakesOneAnswerOrReportsNoneAfterTwoSeconds)
{
    testbed::SimPrinter printer("127.0.0.2");
    ASSERT_TRUE(printer.waitListening());
    const Bytes answer = Hex("A5 00 06 50 E0 2E 02 01 01");
    printer.setReply(answer);
    Exchange exchange = RunExchange(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.received, static_cast<int>(answer.size()));
    EXPECT_EQ(exchange.reply, answer);

    // A printer that does not answer: still 0, nothing received.
    printer.setSilent();
    const auto start = std::chrono::steady_clock::now();
    exchange = RunExchange(QStringLiteral("127.0.0.2"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.received, -1);
    EXPECT_GE(waited, std::chrono::milliseconds(1900));

    ASSERT_TRUE(printer.waitForLine("#2 silent"));
    for (const testbed::SimFrame& frame : printer.frames())
        EXPECT_EQ(frame.header, "ok");
}

TEST(UdpExchange, TakesTheReplyFromThePrintersAddressOnly)
{
    struct Case {
        const char* what;
        std::vector<const char*> othersFirst;  // addresses that answer before the printer
        bool printerAnswersFromPort9300;        // else from a port of its choosing
    };
    const Case cases[] = {
        {"another sender first", {"127.0.0.3"}, true},
        {"two others first, the printer from another port", {"127.0.0.3", "127.0.0.4"}, false},
    };
    const Bytes answer = Hex("A5 00 06 50 E0 2E 02 01 01");
    const Bytes forged = Hex("A5 00 08 50 E0 2E 02 00 00 00 00");
    testbed::UdpPeer printer("127.0.0.2", command_frame::kUdpPort);
    ASSERT_TRUE(printer.bound());
    for (const Case& c : cases) {
        std::future<TimedExchange> exchange = StartExchange();
        // The exchange's socket, learnt from the frame, is told to the others.
        sockaddr_in client{};
        EXPECT_EQ(printer.receive(&client), kCleaning) << c.what;
        for (const char* other : c.othersFirst) {
            testbed::UdpPeer sender(other, 0);
            sender.send(forged, client);
        }
        if (c.printerAnswersFromPort9300) {
            printer.send(answer, client);
        } else {
            testbed::UdpPeer otherPort("127.0.0.2", 0);
            otherPort.send(answer, client);
        }
        const Exchange got = exchange.get().exchange;
        EXPECT_EQ(got.result, 0) << c.what;
        EXPECT_EQ(got.received, static_cast<int>(answer.size())) << c.what;
        EXPECT_EQ(got.reply, answer) << c.what;
    }
}

TEST(UdpExchange, AnotherSendersDatagramsAreNoReplyAndDoNotEndTheWait)
{
    testbed::UdpPeer printer("127.0.0.2", command_frame::kUdpPort);
    ASSERT_TRUE(printer.bound());
    std::future<TimedExchange> exchange = StartExchange();
    sockaddr_in client{};
    ASSERT_EQ(printer.receive(&client), kCleaning);
    // Only another sender answers, all through the wait and for five times its
    // length at most.
    testbed::UdpPeer other("127.0.0.3", 0);
    constexpr int kPauseMs = 100;
    constexpr int kWaitMs = kUdpReceiveTimeoutSeconds * 1000;
    int sent = 0;
    do {
        other.send(Hex("A5 00 06 50 E0 2E 02 01 01"), client);
        ++sent;
    } while (exchange.wait_for(std::chrono::milliseconds(kPauseMs)) != std::future_status::ready
             && sent < 5 * kWaitMs / kPauseMs);
    ASSERT_EQ(exchange.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "still waiting after " << sent << " datagrams";
    const TimedExchange got = exchange.get();
    EXPECT_EQ(got.exchange.result, 0);
    EXPECT_EQ(got.exchange.received, -1);
    EXPECT_GE(got.elapsedMs, kWaitMs - 100);
}

}  // namespace
