/*
 * Checks the socket helpers on a connected Unix socket pair. receiveWhole must gather a record
 * that arrives in several writes, and return the short count when the peer closes or the time runs
 * out. serverTcpSendWithRetry must return -1 once the peer is gone. RecordSender must bound the
 * total time its sends wait for room. SetUp gives each test a fresh pair; a test that closes
 * fds[1] itself sets it to -1 so TearDown leaves it alone.
 */
#include "socket_io.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class SocketPair : public ::testing::Test {
protected:
    // Stream sockets keep the bytes in order but keep no write boundaries, so the reader sees one
    // byte stream.
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override
    {
        close(fds[0]);
        // -1 marks an end the test has already closed; closing that number again could hit a
        // descriptor reused meanwhile.
        if (fds[1] >= 0)
            close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

TEST_F(SocketPair, RecordArrivingInPiecesIsReceivedWhole)
{
    std::thread sender([this] {
        for (const char* piece : {"ab", "cdef", "gh"}) {
            // The 50 ms pause before each piece makes the 8 bytes arrive in three separate lots of
            // 2, 4 and 2, about 150 ms in all, well inside the 2000 ms limit.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_EQ(write(fds[1], piece, strlen(piece)), static_cast<ssize_t>(strlen(piece)));
        }
    });
    char record[8];
    EXPECT_EQ(receiveWhole(fds[0], record, sizeof record, 2000), sizeof record);
    EXPECT_EQ(std::string(record, 8), "abcdefgh");
    sender.join();
}

TEST_F(SocketPair, RecordCutShortByThePeerOrByTheTimeoutGivesTheBytesThatCame)
{
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    char record[8];
    const auto before = std::chrono::steady_clock::now();
    // Only 3 of the 8 bytes ever come, so the call can end only at its 200 ms limit; the next
    // check holds it to at least that long.
    EXPECT_EQ(receiveWhole(fds[0], record, sizeof record, 200), 3u);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));

    ASSERT_EQ(write(fds[1], "de", 2), 2);
    // Closing the writer after two more bytes gives the reader end of file, so the call returns
    // the 2 bytes instead of waiting out its 5000 ms.
    close(fds[1]);
    fds[1] = -1;
    EXPECT_EQ(receiveWhole(fds[0], record, sizeof record, 5000), 2u);
}

TEST_F(SocketPair, SendGivesMinusOneWhenThePeerIsGone)
{
    close(fds[1]);
    fds[1] = -1;
    // A write to a closed peer raises SIGPIPE, which by default ends the process; while it is
    // ignored the send fails with an error instead, and the default is restored afterwards.
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(serverTcpSendWithRetry(fds[0], "abcd", 4, 0), -1);
    signal(SIGPIPE, SIG_DFL);
}

TEST_F(SocketPair, RecordsWaitForRoomOnlyUntilTheirWaitsAddUpToTheTimeOut)
{
    using Clock = std::chrono::steady_clock;
    const char record[16] = "record";
    {
        // A client that reads nothing: its connection is full.
        ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
        const std::vector<char> block(4096, 'x');
        // On the non-blocking descriptor, send returns -1 once the buffer is full, which ends the
        // loop; blocking mode then comes back so that RecordSender meets a full but blocking
        // socket.
        while (send(fds[0], block.data(), block.size(), 0) > 0) {
        }
        ASSERT_EQ(fcntl(fds[0], F_SETFL, 0), 0);
        RecordSender sender(fds[0], 300);
        const auto before = Clock::now();
        // Nothing ever reads fds[1], so no room comes and the send can only give up at its 300 ms
        // limit.
        EXPECT_EQ(sender.send(record, sizeof record), -1);
        EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(300));
        EXPECT_LT(Clock::now() - before, std::chrono::seconds(5)) << "the later tries waited again";
    }
    {
        // A client that reads nothing either, but whose connection frees room
        // for a record now and then (a datagram pair whose reader takes one
        // every 50 ms): the waits of all its records add up.
        int trickling[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, trickling), 0);
        // MSG_DONTWAIT fills the datagram queue until it refuses a record, so each later send has
        // to wait for the reader thread to take one.
        while (send(trickling[0], record, sizeof record, MSG_DONTWAIT) > 0) {
        }
        std::atomic<bool> reading{true};
        std::thread client([&] {
            char datagram[sizeof record];
            while (reading) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                (void)!recv(trickling[1], datagram, sizeof datagram, MSG_DONTWAIT);
            }
        });
        RecordSender sender(trickling[0], 1000);
        const auto before = Clock::now();
        int sent = 0;
        // Each send waits about 50 ms for a slot to free up; the loop stops at the first send that
        // does not return all 16 bytes, or after 10 s as a guard.
        while (sender.send(record, sizeof record) == static_cast<ssize_t>(sizeof record) &&
               Clock::now() - before < std::chrono::seconds(10))
            ++sent;
        const auto stalled = Clock::now() - before;
        reading = false;
        client.join();
        close(trickling[0]);
        close(trickling[1]);
        EXPECT_GE(sent, 5) << "no room was freed";
        // The stall must reach the 1000 ms budget; staying under 5 s shows that each send did not
        // get a fresh 1000 ms of its own.
        EXPECT_GE(stalled, std::chrono::milliseconds(1000));
        EXPECT_LT(stalled, std::chrono::seconds(5));
    }
}

}  // namespace
