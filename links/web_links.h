#pragma once

// The web addresses of files a run sent, worked out from the web address of
// the profile's folder. A pure function of its inputs (no settings, network
// or widgets), so that the window and the command line give the same links
// for the same run.
//
//     const links::TSentLinks sent = links::WebLinks("https://example.org/files/", "photos",
//                                                    {"a b.jpg", "trip/day 1.png"});
//     // sent.folder == "https://example.org/files/photos/"
//     // sent.files  == {"https://example.org/files/photos/a%20b.jpg",
//     //                 "https://example.org/files/photos/trip/day%201.png"}
//
// The contract:
//   - `webAddress` is the web address of the login directory, as the user
//     typed it, with or without a trailing "/"; spaces around it are
//     ignored, and it is taken as it is otherwise. An empty one gives no
//     links at all (an empty folder and no files).
//   - `remoteDirectory` is the sub-directory the run entered, below the
//     login directory, in the server's own bytes; empty for the login
//     directory itself. A leading "/" is read as the login directory (a
//     server that shuts its users in their folder shows it as the root).
//   - `sentPaths` are the sent files' paths below that directory, "/"
//     between folders ("trip/day 1.png"), in the server's own bytes; one
//     link each, in the same order.
//   - Each segment of the sub-directory and of a path is percent-encoded
//     byte by byte as RFC 3986 says: the unreserved characters (letters,
//     digits, "-", ".", "_", "~") stay, every other byte becomes %XX with
//     upper-case hex digits, so "?", "#", "%", spaces and bytes beyond ASCII
//     in a name never change what the link points at. Empty segments (a
//     doubled "/") are dropped.
//   - `folder` is the directory's own address and ends in "/".

#include <string>
#include <vector>

namespace links {

struct TSentLinks {
    std::string folder;
    std::vector<std::string> files;
};

TSentLinks WebLinks(const std::string& webAddress, const std::string& remoteDirectory,
                    const std::vector<std::string>& sentPaths);

// One path segment percent-encoded as above ("day 1.png" -> "day%201.png").
std::string EncodedSegment(const std::string& segment);

}  // namespace links
