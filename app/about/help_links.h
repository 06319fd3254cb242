#pragma once

// Where the Help window's links lead: the program's own addresses, kept here
// so that a move of the site changes one file.
namespace app::help_links {

inline constexpr const char* OnlineHelp = "https://dravik.example/help/";
inline constexpr const char* Faq = "https://dravik.example/faq/";
inline constexpr const char* HomePage = "https://dravik.example/";
inline constexpr const char* MailAddress = "mail@dravik.example";
inline constexpr const char* MailLink = "mailto:mail@dravik.example";

}  // namespace app::help_links
