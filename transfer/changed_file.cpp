/*
 * Decides whether a local file must be sent over the copy a server holds. The cheap test compares
 * size and time from one stat call. Where that ends in Unknown, the caller goes on to
 * CompareHashes, which hashes the local file first, asks the store for its hash and hands the
 * verdict to a callback. Where no hash can be had the verdict is Different, so the file is sent
 * again.
 */
#include "transfer/changed_file.h"

#include "platform/core/regular_file.h"
#include "transfer/upload_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace transfer {

Difference CompareByStat(const RemoteFileInfo& copy, const std::string& localPath, bool ascii) {
    struct stat local {};
    // stat follows a symbolic link, so the size and time compared are those of the file it points
    // at.
    if (::stat(localPath.c_str(), &local) != 0)
        return {Difference::Verdict::Different, "the local file cannot be read"};
    const bool sizeSaid = copy.size && !ascii;
    if (sizeSaid && *copy.size != local.st_size) return {Difference::Verdict::Different, "another size"};
    // Comes after the size test, so that another size settles the matter even without a time. A
    // local time of 100.7 s counts as 100 below, so a server's time of 100 is not older.
    if (!copy.modifyTimeUtc) return {Difference::Verdict::Unknown, {}};
    // The server's times have whole seconds.
    if (*copy.modifyTimeUtc < local.st_mtim.tv_sec) return {Difference::Verdict::Different, "older on the server"};
    // A time that is not older proves nothing alone; Same needs the size too.
    if (!sizeSaid) return {Difference::Verdict::Unknown, {}};
    return {Difference::Verdict::Same, "same size, and the server's copy is not older"};
}

std::optional<std::string> LocalFileHash(const std::string& localPath, const std::string& algorithm) {
    std::optional<UploadDigest::Algorithm> kind;
    if (algorithm == "SHA-256") kind = UploadDigest::Algorithm::Sha256;
    if (algorithm == "SHA-1") kind = UploadDigest::Algorithm::Sha1;
    if (!kind) return std::nullopt;
    const int fd = platform::OpenRegularFile(localPath, O_RDONLY);
    if (fd < 0) return std::nullopt;
    UploadDigest digest(*kind);
    std::vector<char> block(1 << 20);
    ssize_t got = 0;
    // An interrupted read gives -1 with EINTR and is tried again. Any other error leaves `got`
    // negative, which is looked at after the close, so half a file never yields a hash.
    while ((got = ::read(fd, block.data(), block.size())) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) digest.Add({block.data(), static_cast<std::size_t>(got)});
    ::close(fd);
    if (got < 0) return std::nullopt;
    return digest.Hex();
}

Difference CompareByHash(const std::string& algorithm, const std::string& serverHex, const std::string& localHex) {
    if (serverHex == localHex) return {Difference::Verdict::Same, "same size and " + algorithm};
    return {Difference::Verdict::Different, "another " + algorithm};
}

void CompareHashes(RemoteStore& store, const FileToSend& file, std::function<void(const HashComparison&)> done) {
    const Difference untold{Difference::Verdict::Different, "nothing tells whether it changed"};
    if (!file.ascii) {
        for (const std::string& algorithm : store.Features().hashes) {
            std::optional<std::string> local = LocalFileHash(file.localPath, algorithm);
            if (!local) continue;
            // `done` is moved into the callback, so the loop has to return right after this
            // request.
            store.Hash(file.remoteName, algorithm, 0, 0,
                       [untold, algorithm, local = std::move(*local), done = std::move(done)](
                           const StoreOutcome& outcome, const std::optional<RemoteHash>& hash) {
                           if (!outcome.Succeeded() || !hash) return done({untold, outcome});
                           done({CompareByHash(algorithm, hash->hex, local), outcome});
                       });
            return;
        }
    }
    done({untold, StoreOutcome::Success()});
}

}  // namespace transfer
