#pragma once

// The client's failure lines as a user is told them. ErrorMessage and the
// client's "! " notes carry a reply code in front ("550 ", "426-"), and a
// failure of the socket layer its error number behind ("Connection refused
// (Winsock error #10061)"); neither tells the user anything.

#include <cstdint>
#include <string>
#include <string_view>

namespace ftp {

// "Connection refused (Winsock error #10061)" for Error 10061.
std::string SocketErrorText(std::uint16_t Error);

// The text behind a leading three-digit reply code and its separator (a
// space or '-'); the line itself when it begins with none.
std::string_view WithoutReplyCode(std::string_view line);

// The reason an ErrorMessage gives: without its reply code, the socket's
// error number and trailing blanks or CR. Empty when it gives none.
std::string FailureReason(std::string_view errorMessage);

}  // namespace ftp
