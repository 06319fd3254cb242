/*
 * Keeps a table of members and one end-of-session flag around a connection whose channel the link
 * pumps from construction on. A pumping error ends in Break, which empties the table member by
 * member; Leave and LogOut set the same flag on the quiet ways out. Once set, the flag stays set.
 */
#include "ssh/sftp_session.h"

#include <libssh2.h>

#include <vector>

namespace ssh {

using transfer::FailureOrigin;
using transfer::StoreOutcome;

SftpSession::SftpSession(std::unique_ptr<SftpConnection> connection) : connection_(std::move(connection)) {
    Listen();
}

SftpSession::~SftpSession() = default;

void SftpSession::Listen() {
    SftpChannel& channel = Channel();
    Link().Repeat([&channel] { return channel.Pump(); },
                  [this](int result) {
                      Break(StoreOutcome::Failure(FailureOrigin::Connection,
                                                  "The connection broke: " + Link().FailureText(result)));
                  },
                  true);
}

void SftpSession::Join(Member member, OnBroken onBroken) {
    members_[member] = std::move(onBroken);
}

void SftpSession::Leave(Member member) {
    members_.erase(member);
    // When the session is over, the link was stopped already or is busy with LogOut; stopping it
    // here would cut the log-out off.
    if (!members_.empty() || over_) return;
    over_ = true;
    Link().Stop();
}

void SftpSession::Break(const StoreOutcome& outcome) {
    if (over_ && members_.empty()) return;
    over_ = true;
    Link().Stop();
    const std::weak_ptr<char> alive = life_;
    std::vector<Member> told;
    // The keys are copied because a callback may change the map during the loop.
    for (const auto& [member, onBroken] : members_) told.push_back(member);
    for (const Member member : told) {
        const auto found = members_.find(member);
        if (found == members_.end()) continue;  // left while another was told
        // Moved out and erased before the call, so the member's own Leave inside it finds nothing
        // to erase and cannot destroy the running callback.
        const OnBroken onBroken = std::move(found->second);
        members_.erase(found);
        onBroken(outcome);
        if (alive.expired()) return;
    }
}

void SftpSession::LogOut(std::function<void()> then) {
    over_ = true;
    SshLink& link = Link();
    SftpChannel& channel = Channel();
    link.Repeat([&channel] { return channel.Close(); },
                [&link, then = std::move(then)](int) {
                    link.Repeat(
                        [&link] {
                            return libssh2_session_disconnect_ex(link.Session(), SSH_DISCONNECT_BY_APPLICATION,
                                                                 "Upload done", "");
                        },
                        [then](int) { then(); });
                });
}

}  // namespace ssh
