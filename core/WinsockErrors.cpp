// The Windows Sockets error descriptions.

#include "core/WinsockErrors.h"

#include <iterator>

namespace {

// WinsockErrorDescription searches this table from front to back, so the order matters only for
// the last record. The catch-all with code -1 must stay at the end, because any record placed
// after it could never be returned. The real codes are all different from one another, and the
// lookup does not rely on them being sorted. Each text must fit in 255 characters plus its
// terminator, or the array would not compile. The table has static storage and internal linkage
// and is reached only through the two functions below.
constexpr WinsockErrorRecord Records[] = {
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10009, "The file handle supplied is not valid."},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10014, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {10022, "An invalid argument was supplied."},
    {10024, "Too many open sockets."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10036, "A blocking operation is currently executing."},
    {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {10038, "An operation was attempted on something that is not a socket."},
    {10039, "A required address was omitted from an operation on a socket."},
    {10040, "A message sent on a datagram socket was larger than the internal message buffer or some other network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {10041, "A protocol was specified in the socket function call that does not support the semantics of the socket type requested."},
    {10042, "An unknown, invalid, or unsupported option or level was specified in a getsockopt or setsockopt call."},
    {10043, "The requested protocol has not been configured into the system, or no implementation for it exists."},
    {10044, "The support for the specified socket type does not exist in this address family."},
    {10045, "The attempted operation is not supported for the type of object referenced."},
    {10046, "The protocol family has not been configured into the system or no implementation for it exists."},
    {10047, "An address incompatible with the requested protocol was used."},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {10049, "The requested address is not valid in its context."},
    {10050, "A socket operation encountered a dead network."},
    {10051, "A socket operation was attempted to an unreachable network."},
    {10052, "The connection has been broken due to keep-alive activity detecting a failure while the operation was in progress."},
    {10053, "An established connection was aborted by the software in your host machine."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10055, "An operation on a socket could not be performed because the system lacked sufficient buffer space or because a queue was full."},
    {10056, "A connect request was made on an already connected socket."},
    {10057, "A request to send or receive data was disallowed because the socket is not connected and (when sending on a datagram socket using a sendto call) no address was supplied."},
    {10058, "A request to send or receive data was disallowed because the socket had already been shut down in that direction with a previous shutdown call."},
    {10059, "Too many references to some kernel object."},
    {10060, "A connection attempt failed because the connected party did not properly respond after a period of time, or established connection failed because connected host has failed to respond."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {10062, "Cannot translate name."},
    {10063, "Name component or name was too long."},
    {10064, "A socket operation failed because the destination host was down."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {10066, "Cannot remove a directory that is not empty."},
    {10067, "A Windows Sockets implementation may have a limit on the number of applications that may use it simultaneously."},
    {10068, "Ran out of quota."},
    {10069, "Ran out of disk quota."},
    {10070, "File handle reference is no longer available."},
    {10071, "Item is not available locally."},
    {10091, "WSAStartup cannot function at this time because the underlying system it uses to provide network services is currently unavailable."},
    {10092, "The Windows Sockets version requested is not supported."},
    {10093, "Either the application has not called WSAStartup, or WSAStartup failed."},
    {10101, "Returned by WSARecv or WSARecvFrom to indicate the remote party has initiated a graceful shutdown sequence."},
    {10102, "No more results can be returned by WSALookupServiceNext."},
    {10103, "A call to WSALookupServiceEnd was made while this call was still processing. The call has been canceled."},
    {10104, "The procedure call table is invalid."},
    {10105, "The requested service provider is invalid."},
    {10106, "The requested service provider could not be loaded or initialized."},
    {10107, "A system call that should never fail has failed."},
    {10108, "No such service is known. The service cannot be found in the specified name space."},
    {10109, "The specified class was not found."},
    {10110, "No more results can be returned by WSALookupServiceNext."},
    {10111, "A call to WSALookupServiceEnd was made while this call was still processing. The call has been canceled."},
    {10112, "A database query failed because it was actively refused."},
    {11001, "No such host is known."},
    {11002, "This is usually a temporary error during hostname resolution and means that the local server did not receive a response from an authoritative server."},
    {11003, "A non-recoverable error occurred during a database lookup."},
    {11004, "The requested name is valid, but no data of the requested type was found."},
    {11005, "At least one reserve has arrived."},
    {11006, "At least one path has arrived."},
    {11007, "There are no senders."},
    {11008, "There are no receivers."},
    {11009, "Reserve has been confirmed."},
    {11010, "Error due to lack of resources."},
    {11011, "Rejected for administrative reasons - bad credentials."},
    {11012, "Unknown or conflicting style."},
    {11013, "Problem with some part of the filterspec or providerspecific buffer in general."},
    {11014, "Problem with some part of the flowspec."},
    {11015, "General QOS error."},
    {11016, "An invalid or unrecognized service type was found in the flowspec."},
    {11017, "An invalid or inconsistent flowspec was found in the QOS structure."},
    {11018, "Invalid QOS provider-specific buffer."},
    {11019, "An invalid QOS filter style was used."},
    {11020, "An invalid QOS filter type was used."},
    {11021, "An incorrect number of QOS FILTERSPECs were specified in the FLOWDESCRIPTOR."},
    {11022, "An object with an invalid ObjectLength field was specified in the QOS provider-specific buffer."},
    {11023, "An incorrect number of flow descriptors was specified in the QOS structure."},
    {11024, "An unrecognized object was found in the QOS provider-specific buffer."},
    {11025, "An invalid policy object was found in the QOS provider-specific buffer."},
    {11026, "An invalid QOS flow descriptor was found in the flow descriptor list."},
    {11027, "An invalid or inconsistent flowspec was found in the QOS provider specific buffer."},
    {11028, "An invalid FILTERSPEC was found in the QOS provider-specific buffer."},
    {11029, "An invalid shape discard mode object was found in the QOS provider specific buffer."},
    {11030, "An invalid shaping rate object was found in the QOS provider-specific buffer."},
    {11031, "A reserved policy element was found in the QOS provider-specific buffer."},
    {-1, "Unknown Windows Socket Error."},
};

}  // namespace

// Gives callers the whole table to walk, for example to list every known code with its text.
std::span<const WinsockErrorRecord> WinsockErrorTable()
{
    // The span views the whole array, catch-all record included, without copying it. Because the
    // array has static storage duration, the span stays valid for the life of the program. The
    // last element it covers has code -1, which is not a real error code.
    return Records;
}

// Looks up a code by scanning the table in order. For example, 10054 returns the text about a
// connection forcibly closed by the remote host. A code such as 42 or 0 matches no record and
// falls through to the catch-all, which gives "Unknown Windows Socket Error."; so does -1 itself.
// The pointer returned points into the static table, so it stays valid and is not to be freed by
// the caller.
const char* WinsockErrorDescription(int code)
{
    // The scan has no early exit on order: an unknown code below 10004 still walks every record
    // before it reaches the catch-all.
    for (const WinsockErrorRecord& record : Records) {
        // Testing for -1 in the same condition is what makes the catch-all match. The loop stops
        // at the first record whose code equals the argument or, once every real code has failed,
        // at the catch-all.
        if (record.Code == code || record.Code == -1)
            return record.Text;
    }
    // The loop returns at the catch-all record, so this line is reached only if no record has code
    // -1. It then gives that same last record's text, so every code still gets an answer.
    return Records[std::size(Records) - 1].Text;
}
