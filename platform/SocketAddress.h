#pragma once
// IPv4 socket addresses made from the program's address texts, and back.
// Failures leave the Windows Sockets code in WsaGetLastError.

#include <netinet/in.h>

#include <cstdint>
#include <string>

// A local address to bind to: empty text means all local addresses,
// anything else must be dotted IPv4 (10022 otherwise).
bool LocalSocketAddress(const std::string& address, uint16_t port, sockaddr_in& out);
// A peer: dotted IPv4 or a host name, which takes its first IPv4 address.
bool PeerSocketAddress(const std::string& host, uint16_t port, sockaddr_in& out);
// The dotted text and host-order port of an address.
std::string SocketAddressText(const sockaddr_in& address);
uint16_t SocketAddressPort(const sockaddr_in& address);
