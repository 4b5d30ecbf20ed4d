#pragma once

// The receive of a network printer's reply: only the printer's address may
// answer.

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>

// Waits up to `timeoutMs` for a datagram on `fd` from `printer`'s address
// (any source port) and returns its length, at most `capacity` (the rest of a
// longer one is lost); -1 when none came in time or the socket failed.
// Datagrams from other addresses are dropped and the wait goes on to the same
// end. `buffer` is zeroed before each datagram is read into it.
ssize_t ReceiveFromPrinter(int fd, const in_addr& printer, unsigned char* buffer, std::size_t capacity,
                           int timeoutMs);
