#pragma once
// Windows Sockets error codes, and the mapping of the system's errno values
// onto them, so that error reports mean what they say.

namespace Wsa {
constexpr int EINTR_ = 10004;
constexpr int EBADF_ = 10009;
constexpr int EACCES_ = 10013;
constexpr int EFAULT_ = 10014;
constexpr int EINVAL_ = 10022;
constexpr int EMFILE_ = 10024;
constexpr int EWOULDBLOCK_ = 10035;
constexpr int EINPROGRESS_ = 10036;
constexpr int EALREADY_ = 10037;
constexpr int ENOTSOCK_ = 10038;
constexpr int EDESTADDRREQ_ = 10039;
constexpr int EMSGSIZE_ = 10040;
constexpr int EPROTOTYPE_ = 10041;
constexpr int ENOPROTOOPT_ = 10042;
constexpr int EPROTONOSUPPORT_ = 10043;
constexpr int ESOCKTNOSUPPORT_ = 10044;
constexpr int EOPNOTSUPP_ = 10045;
constexpr int EPFNOSUPPORT_ = 10046;
constexpr int EAFNOSUPPORT_ = 10047;
constexpr int EADDRINUSE_ = 10048;
constexpr int EADDRNOTAVAIL_ = 10049;
constexpr int ENETDOWN_ = 10050;
constexpr int ENETUNREACH_ = 10051;
constexpr int ENETRESET_ = 10052;
constexpr int ECONNABORTED_ = 10053;
constexpr int ECONNRESET_ = 10054;
constexpr int ENOBUFS_ = 10055;
constexpr int EISCONN_ = 10056;
constexpr int ENOTCONN_ = 10057;
constexpr int ESHUTDOWN_ = 10058;
constexpr int ETOOMANYREFS_ = 10059;
constexpr int ETIMEDOUT_ = 10060;
constexpr int ECONNREFUSED_ = 10061;
constexpr int ELOOP_ = 10062;
constexpr int ENAMETOOLONG_ = 10063;
constexpr int EHOSTDOWN_ = 10064;
constexpr int EHOSTUNREACH_ = 10065;
constexpr int NOTINITIALISED_ = 10093;
constexpr int HOST_NOT_FOUND_ = 11001;
constexpr int TRY_AGAIN_ = 11002;
constexpr int NO_RECOVERY_ = 11003;
constexpr int NO_DATA_ = 11004;

// The Windows Sockets code for an errno value (WSAEINVAL for unknown ones).
int FromErrno(int err);
}  // namespace Wsa
