#pragma once

// The listener process: accepts scan command connections on 127.0.0.1:7003
// and forks one connection process per connection. At most
// kMaxConnectionProcesses connections are served at once, each until its
// connection process and its data process have both ended; a connection
// beyond them is closed at once.

#include <string>

inline constexpr int kMaxConnectionProcesses = 64;

class NetworkScanner;
class UsbScanner;

// Runs until SIGQUIT clears the run flag; 0 then. A failed bind or listen
// ends the program with status 1.
int mainProc(UsbScanner& usb, NetworkScanner& network, const std::string& scanDir);
