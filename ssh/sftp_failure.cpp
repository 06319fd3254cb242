/*
 * Turns an SFTP reply that refuses a request into a typed failure, preferring the server's own
 * text to the names kept here.
 */
#include "ssh/sftp_failure.h"

namespace ssh {

std::string StatusText(sftp::Status status) {
    switch (status) {
        case sftp::Status::Ok: return "Success";
        case sftp::Status::Eof: return "End of file";
        case sftp::Status::NoSuchFile: return "No such file";
        case sftp::Status::PermissionDenied: return "Permission denied";
        case sftp::Status::Failure: return "Failure";
        case sftp::Status::BadMessage: return "Bad message";
        case sftp::Status::NoConnection: return "No connection";
        case sftp::Status::ConnectionLost: return "Connection lost";
        case sftp::Status::OpUnsupported: return "Operation unsupported";
    }
    // Codes come off the wire unchecked, so a value outside the enum ends here: 11 gives "Status
    // 11".
    return "Status " + std::to_string(static_cast<std::uint32_t>(status));
}

transfer::StoreOutcome ServerFailure(const sftp::Reply& reply, const std::string& what) {
    // Without this test a Handle or Attrs reply would be reported with its default status, Ok, as
    // "Success".
    if (reply.type != sftp::Type::Status)
        return transfer::StoreOutcome::Failure(transfer::FailureOrigin::Server, what + ": unexpected reply");
    const std::string words = reply.message.empty() ? StatusText(reply.status) : reply.message;
    return transfer::StoreOutcome::Failure(transfer::FailureOrigin::Server, what + ": " + words,
                                           static_cast<int>(reply.status));
}

}  // namespace ssh
