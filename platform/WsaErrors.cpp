// The system's errno values as Windows Sockets codes, and the last-error
// code of each thread.

#include "platform/WsaErrors.h"

#include "platform/AsyncSocket.h"

#include <cerrno>

namespace Wsa {

// Maps a POSIX errno to its Windows Sockets code. Zero stays zero, and any errno without a case
// becomes the invalid-argument code, so a caller always gets a code.
int FromErrno(int err)
{
    switch (err) {
    case 0: return 0;
    case EINTR: return EINTR_;
    case EBADF: return EBADF_;
    // Several errnos share one code: EPERM reads as access denied, ENFILE as too many open files,
    // and ENOMEM as no buffers.
    case EACCES:
    case EPERM: return EACCES_;
    case EFAULT: return EFAULT_;
    case EINVAL: return EINVAL_;
    case EMFILE:
    case ENFILE: return EMFILE_;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN: return EWOULDBLOCK_;
    case EINPROGRESS: return EINPROGRESS_;
    case EALREADY: return EALREADY_;
    case ENOTSOCK: return ENOTSOCK_;
    case EDESTADDRREQ: return EDESTADDRREQ_;
    case EMSGSIZE: return EMSGSIZE_;
    case EPROTOTYPE: return EPROTOTYPE_;
    case ENOPROTOOPT: return ENOPROTOOPT_;
    case EPROTONOSUPPORT: return EPROTONOSUPPORT_;
    case ESOCKTNOSUPPORT: return ESOCKTNOSUPPORT_;
#if ENOTSUP != EOPNOTSUPP
    // Same guard for ENOTSUP and EOPNOTSUPP, which become one code whether or not they are equal.
    case ENOTSUP:
#endif
    case EOPNOTSUPP: return EOPNOTSUPP_;
    case EPFNOSUPPORT: return EPFNOSUPPORT_;
    case EAFNOSUPPORT: return EAFNOSUPPORT_;
    case EADDRINUSE: return EADDRINUSE_;
    case EADDRNOTAVAIL: return EADDRNOTAVAIL_;
    case ENETDOWN: return ENETDOWN_;
    case ENETUNREACH: return ENETUNREACH_;
    case ENETRESET: return ENETRESET_;
    case ECONNABORTED: return ECONNABORTED_;
    case ECONNRESET: return ECONNRESET_;
    case ENOBUFS:
    case ENOMEM: return ENOBUFS_;
    case EISCONN: return EISCONN_;
    case ENOTCONN: return ENOTCONN_;
    // A send on a stream whose sending side is gone: shut down, or reset
    // by the peer earlier.
    case EPIPE:
    case ESHUTDOWN: return ESHUTDOWN_;
    case ETOOMANYREFS: return ETOOMANYREFS_;
    case ETIMEDOUT: return ETIMEDOUT_;
    case ECONNREFUSED: return ECONNREFUSED_;
    case ELOOP: return ELOOP_;
    case ENAMETOOLONG: return ENAMETOOLONG_;
    case EHOSTDOWN: return EHOSTDOWN_;
    case EHOSTUNREACH: return EHOSTUNREACH_;
    case ENOTEMPTY: return 10066;  // WSAENOTEMPTY
    case EUSERS: return 10068;     // WSAEUSERS
    case EDQUOT: return 10069;     // WSAEDQUOT
    case ESTALE: return 10070;     // WSAESTALE
    case EREMOTE: return 10071;    // WSAEREMOTE
    default: return EINVAL_;
    }
}

}  // namespace Wsa

namespace {
// Each thread has its own code, so a failure on one thread never overwrites what another reads. It
// starts at 0 and keeps its value until the next set.
thread_local int lastError = 0;
}

int WsaGetLastError()
{
    return lastError;
}

// Nothing here clears the code on success, so a caller reads it only after a failure.
void WsaSetLastError(int code)
{
    lastError = code;
}
