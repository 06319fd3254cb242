#pragma once

// A server's refusal as the run's typed outcome: FailureOrigin::Server with
// the SFTP status code and the server's own words.

#include "ssh/sftp_packets.h"
#include "transfer/store_outcome.h"

#include <string>

namespace ssh {

// `what`: what was refused ("Cannot open /www/a.txt for writing"); a reply
// other than a status is named as unexpected.
transfer::StoreOutcome ServerFailure(const sftp::Reply& reply, const std::string& what);

// The status code's own name when the server gave no text ("No such file").
std::string StatusText(sftp::Status status);

}  // namespace ssh
