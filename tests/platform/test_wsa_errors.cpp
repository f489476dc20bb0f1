// The system's errno values map onto the Windows Sockets codes, and the last
// error code belongs to the calling thread.

#include "platform/AsyncSocket.h"
#include "platform/WsaErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

// One row of the table: a system errno value and the Windows Sockets code Wsa::FromErrno must give
// for it.
struct ErrnoCase {
    int err;
    int code;
};

// Some codes appear in more than one row: EACCES and EPERM both give 10013, EMFILE and ENFILE
// 10024, ENOBUFS and ENOMEM 10055, ESHUTDOWN and EPIPE 10058. 0 maps to 0. Where two names are the
// same number on a system, their rows simply repeat a check.
const ErrnoCase kErrnoCases[] = {
    {0, 0},
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EWOULDBLOCK, 10035},
    {EAGAIN, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {ENOTSUP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {EPIPE, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
    // Values with no Windows Sockets counterpart are invalid arguments.
    {ENOENT, 10022},
    {EIO, 10022},
    {99999, 10022},
};

class ErrnoMapping : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, GivesTheWindowsSocketsCode)
{
    // Each row runs as its own test instance, and the errno value is printed on failure to show
    // which one failed.
    EXPECT_EQ(Wsa::FromErrno(GetParam().err), GetParam().code) << "errno " << GetParam().err;
}

INSTANTIATE_TEST_SUITE_P(Table, ErrnoMapping, testing::ValuesIn(kErrnoCases));

TEST(WsaErrorConstants, MatchTheWindowsSocketsValues)
{
    EXPECT_EQ(Wsa::EWOULDBLOCK_, 10035);
    EXPECT_EQ(Wsa::EADDRINUSE_, 10048);
    EXPECT_EQ(Wsa::ECONNRESET_, 10054);
    EXPECT_EQ(Wsa::ETIMEDOUT_, 10060);
    EXPECT_EQ(Wsa::ECONNREFUSED_, 10061);
    EXPECT_EQ(Wsa::NOTINITIALISED_, 10093);
    EXPECT_EQ(Wsa::HOST_NOT_FOUND_, 11001);
}

TEST(WsaLastError, BelongsToTheCallingThread)
{
    // 10048 is set on this thread only. The new thread starts at 0, and its own 10060 does not
    // reach back here.
    WsaSetLastError(10048);
    int seenByOther = -1;
    std::thread other([&] {
        seenByOther = WsaGetLastError();
        WsaSetLastError(10060);
    });
    other.join();
    EXPECT_EQ(seenByOther, 0);
    EXPECT_EQ(WsaGetLastError(), 10048);
}

}  // namespace
