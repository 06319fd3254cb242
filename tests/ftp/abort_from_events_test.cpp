// An abort from inside any of the client's events, during every kind of
// request: the abort is final wherever it comes from. For each request and
// each event it fires, a first run counts the event's occurrences while the
// request runs; then one run per occurrence aborts at it (AbortNow and
// AbortSync in turn) and checks that the blocking call returns false, that
// exactly one OnRequestDone reports an error, that nothing is left open (no
// socket, no local file, no lock) and that the next request works.

#include "tests/ftp/data_fixture.h"

#include "platform/core/message_loop.h"
#include "platform/core/tick.h"

#include <dirent.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace datatest {
namespace {

using testsupport::FtpScript;
using testsupport::ScriptedFtpServer;

// The descriptors the process holds open.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) ++count;
        ::closedir(dir);
    }
    return count;
}

// Turns the event loop until pred holds or timeoutMs pass.
bool WaitUntil(const std::function<bool()>& pred, std::uint32_t timeoutMs = 20000) {
    const std::uint32_t start = platform::GetTickCount();
    while (!pred()) {
        if (platform::GetTickCount() - start > timeoutMs) return false;
        platform::WaitForMessages(20);
    }
    return true;
}

void Pump(std::uint32_t ms) {
    const std::uint32_t start = platform::GetTickCount();
    WaitUntil([&] { return platform::GetTickCount() - start >= ms; });
}

// One kind of request: the server's part, and the blocking call.
struct Request {
    std::string name;
    bool passive = false;
    bool transfer = false;                                 // a download or an upload, which has a local file
    std::function<void(FtpScript&, bool passive)> script;  // after the log-in, unless logIn
    bool logIn = false;                                    // the request is the log-in itself
    std::function<bool(ProbeClient&)> call;

    friend void PrintTo(const Request& request, std::ostream* os) { *os << request.name; }
};

const std::string kPayload = RandomBytes(20000, 77);

void LoggedIn(FtpScript& script) {
    script.Accept().Send("220 Scripted server ready\r\n");
    script.Command().Send("331 Password required\r\n");
    script.Command().Send("230 Logged in\r\n");
}

void PortStep(FtpScript& script, bool passive) {
    if (passive) {
        script.Command().ListenData().Send("227 Entering Passive Mode ({pasv})\r\n");
    } else {
        script.Command().Send("200 PORT command successful\r\n");
    }
}

std::vector<Request> Requests() {
    std::vector<Request> all;
    all.push_back({"LogIn", false, false, [](FtpScript&, bool) {}, true, [](ProbeClient& c) { return c.LogInSync(); }});
    all.push_back({"SingleCommand", false, false,
                   [](FtpScript& s, bool) { s.Command().Send("250 Directory changed\r\n"); }, false,
                   [](ProbeClient& c) { return c.ChangeDirSync(); }});
    all.push_back({"CompoundRequest", false, false,
                   [](FtpScript& s, bool) {
                       s.Command().Send("350 Ready for RNTO\r\n");
                       s.Command().Send("250 Renamed\r\n");
                   },
                   false, [](ProbeClient& c) { return c.ExecuteBlocking(&TCustomFtpCli::StartRename); }});
    for (bool passive : {false, true}) {
        const std::string mode = passive ? "Passive" : "Active";
        all.push_back({"Download" + mode, passive, true,
                       [](FtpScript& s, bool passive) {
                           PortStep(s, passive);
                           OpenData(s.Command().Send("150 Here it comes\r\n"), passive)
                               .SendData(kPayload)
                               .CloseData()
                               .Send("226 Done\r\n");
                       },
                       false, [](ProbeClient& c) { return c.ExecuteBlocking(&TCustomFtpCli::StartFetchFile); }});
        all.push_back({"Upload" + mode, passive, true,
                       [](FtpScript& s, bool passive) {
                           PortStep(s, passive);
                           OpenData(s.Command().Send("150 Ok to send data\r\n"), passive)
                               .ReceiveData()
                               .Send("226 Transfer complete\r\n");
                       },
                       false, [](ProbeClient& c) { return c.StoreFileSync(); }});
    }
    return all;
}

// An event of the client: installs a handler that calls `hit` each time it
// fires, on top of the handler the client already has.
struct Event {
    std::string name;
    std::function<void(ProbeClient&, std::function<void()> hit)> arm;
    // The requests that fire it; the others are not run with it.
    std::set<std::string> firedBy;
    // It fires once the request has ended, as a refusal's OnRequestError does.
    bool afterTheEnd = false;
};

const std::set<std::string> kEvery = {"LogIn",           "SingleCommand", "CompoundRequest", "DownloadActive",
                                      "DownloadPassive", "UploadActive",  "UploadPassive"};
const std::set<std::string> kChains = {"LogIn",           "CompoundRequest", "DownloadActive",
                                       "DownloadPassive", "UploadActive",    "UploadPassive"};
const std::set<std::string> kTransfers = {"DownloadActive", "DownloadPassive", "UploadActive", "UploadPassive"};
const std::set<std::string> kUploads = {"UploadActive", "UploadPassive"};

Event StateChange(TFtpClientState state, std::set<std::string> firedBy) {
    return {std::string("OnStateChange ") + ClientStateName(state),
            [state](ProbeClient& c, std::function<void()> hit) {
                c.OnStateChange = [state, hit](TCustomFtpCli& s) {
                    if (s.View().ClientState == state) hit();
                };
            },
            std::move(firedBy)};
}

// The guard of a later step refuses it: the request ends with 500 and the
// refusal goes to OnRequestError. PASS for the log-in, the transfer step's
// local file otherwise.
void BreakALaterStep(ProbeClient& c) {
    c.PassWord.clear();
    c.LocalFileName.clear();
}

std::vector<Event> Events() {
    return {
        StateChange(stResolving, {"LogIn"}),
        StateChange(stWaitWelcome, {"LogIn"}),
        StateChange(stWelcomed, {"LogIn"}),
        StateChange(stWaitReply, kEvery),
        StateChange(stBetweenSteps, kChains),
        {"OnCommand",
         [](ProbeClient& c, std::function<void()> hit) {
             c.OnCommand = [hit](TCustomFtpCli&, std::string&) { hit(); };
         },
         kEvery},
        {"OnDisplay",
         [](ProbeClient& c, std::function<void()> hit) {
             c.OnDisplay = [&c, hit](TCustomFtpCli&, std::string& msg) {
                 c.log.push_back(msg);
                 hit();
             };
         },
         kEvery},
        {"OnResponse",
         [](ProbeClient& c, std::function<void()> hit) { c.OnResponse = [hit](TCustomFtpCli&) { hit(); }; }, kEvery},
        {"OnReadyToTransmit",
         [](ProbeClient& c, std::function<void()> hit) {
             c.OnReadyToTransmit = [hit](TCustomFtpCli&, bool&) { hit(); };
         },
         kUploads},
        {"OnProgress",
         [](ProbeClient& c, std::function<void()> hit) {
             c.OnProgress = [hit](TCustomFtpCli&, std::int64_t, bool&) { hit(); };
         },
         kTransfers},
        {"OnSessionConnected",
         [](ProbeClient& c, std::function<void()> hit) {
             c.OnSessionConnected = [hit](TCustomFtpCli&, std::uint16_t) { hit(); };
         },
         {"LogIn"}},
        {"OnRequestError",
         [](ProbeClient& c, std::function<void()> hit) {
             BreakALaterStep(c);
             c.OnRequestError = [hit](TCustomFtpCli&, std::string&) { hit(); };
         },
         {"LogIn", "DownloadActive", "DownloadPassive", "UploadActive", "UploadPassive"},
         true},
    };
}

// Enough of each event to reach every place it fires at in the request's
// life; OnProgress fires once per chunk, so only its first few and its last.
constexpr int kMostOccurrences = 24;

class AbortFromEvents : public ::testing::TestWithParam<Request> {
protected:
    // One run of the request, with `event` armed; aborts at the occurrence
    // `abortAt` (none for 0). The occurrences while the request ran.
    int Run(const Event& event, int abortAt) {
        const Request& request = GetParam();
        SCOPED_TRACE(event.name + ", abort at " + std::to_string(abortAt));
        const std::string file =
            request.name.starts_with("Upload") ? local.Write("up.bin", kPayload) : local.Path("down.bin");
        auto client = std::make_unique<ProbeClient>();
        auto done = std::make_shared<std::vector<std::uint16_t>>();
        client->OnRequestDone = [done](TCustomFtpCli&, TFtpRequest, std::uint16_t error) { done->push_back(error); };
        const int descriptorsBefore = OpenDescriptors();

        FtpScript script;
        LoggedIn(script);
        request.script(script, request.passive);
        auto server = std::make_unique<ScriptedFtpServer>(std::move(script));
        client->Port = server->PortText();
        client->UserName = "u";
        client->PassWord = "p";
        client->PassiveMode = request.passive;
        client->Timeout = 20;
        client->HostDirName = "sub";
        client->HostFileName = "remote.bin";
        client->LocalFileName = file;
        if (!request.logIn) {
            EXPECT_TRUE(client->LogInSync()) << client->Transcript();
            EXPECT_TRUE(WaitUntil([&] { return !done->empty(); })) << "no OnRequestDone for the log-in";
            done->clear();
        }

        int occurrences = 0;
        bool aborted = false;
        ProbeClient& c = *client;
        event.arm(c, [&] {
            // Not what our own abort fires, nor what comes after the end.
            if (c.Phase() == TFtpPhase::Ending || (c.Phase() == TFtpPhase::Ended && !event.afterTheEnd)) return;
            ++occurrences;
            if (occurrences != abortAt) return;
            aborted = true;
            if (abortAt % 2 == 0) {
                c.AbortSync();
            } else {
                c.AbortNow();
            }
        });
        const bool result = request.call(c);
        EXPECT_TRUE(WaitUntil([&] { return !done->empty(); }, 30000)) << "no OnRequestDone";
        Pump(30);

        if (abortAt > 0) {
            EXPECT_TRUE(aborted);
            EXPECT_FALSE(result) << c.Transcript();
            EXPECT_EQ(done->size(), 1u) << c.Transcript();
            EXPECT_TRUE(!done->empty() && done->front() != 0) << c.Transcript();
            const TFtpClientView view = c.View();
            EXPECT_EQ(view.ClientState, stIdle);
            EXPECT_EQ(view.Phase, TFtpPhase::Ended);
            EXPECT_FALSE(c.ControlConnectionOpen());
            EXPECT_EQ(view.DataSocketState, net::wsClosed);
            EXPECT_FALSE(view.TransferRunning);
            if (request.transfer && std::filesystem::exists(file)) {
                EXPECT_NE(TFtpLocalFile::OpenForReading(file, ftpShareExclusive), nullptr) << "the lock is held";
            }
            server.reset();
            EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "a socket or a file is left open";
            ExpectTheNextRequestWorks(c);
        }
        return occurrences;
    }

    static void ExpectTheNextRequestWorks(ProbeClient& c) {
        FtpScript script;
        LoggedIn(script);
        ScriptedFtpServer next(std::move(script));
        c.Port = next.PortText();
        c.PassWord = "p";
        c.OnStateChange = nullptr;
        c.OnCommand = nullptr;
        c.OnResponse = nullptr;
        c.OnSessionConnected = nullptr;
        EXPECT_TRUE(c.LogInSync()) << c.Transcript();
    }

    LocalFolder local;
};

TEST_P(AbortFromEvents, IsFinalFromEveryEvent) {
    for (const Event& event : Events()) {
        if (!event.firedBy.contains(GetParam().name)) continue;
        const int occurrences = Run(event, 0);
        ASSERT_GT(occurrences, 0) << event.name << " never fired";
        for (int at = 1; at <= occurrences && at <= kMostOccurrences; ++at) Run(event, at);
        if (occurrences > kMostOccurrences) Run(event, occurrences);
        if (::testing::Test::HasFailure()) return;  // one broken event is enough to read
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, AbortFromEvents, ::testing::ValuesIn(Requests()),
                         [](const ::testing::TestParamInfo<Request>& info) { return info.param.name; });

}  // namespace
}  // namespace datatest
