#pragma once

// What the data-side tests share: a blocking client with its log recorded,
// files in a temporary folder, random bytes, and scripts of the scripted
// server up to the transfer command.

#include "ftp/ftpcli.h"
#include "tests/support/random_bytes.h"
#include "tests/support/scripted_server/scripted_ftp_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace datatest {

using namespace ftp;

class ProbeClient : public TFtpClient {
public:
    ProbeClient() {
        HostName = "127.0.0.1";
        OnDisplay = [this](TCustomFtpCli&, std::string& msg) { log.push_back(msg); };
        OnDisplayFile = [this](TCustomFtpCli&, std::string& line) { lines.push_back(line); };
    }

    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    bool LoggedStartingWith(const std::string& start) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }
    std::string Transcript() const {
        std::string all;
        for (const auto& l : log) all += l + "\n";
        return all;
    }

    std::vector<std::string> log;    // OnDisplay
    std::vector<std::string> lines;  // OnDisplayFile
};

using testsupport::RandomBytes;

// Files of the test in a temporary folder.
class LocalFolder {
public:
    LocalFolder() { EXPECT_TRUE(dir_.isValid()); }
    std::string Path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    QTemporaryDir dir_;
};

// The welcome and a log-in, then the port step in the given mode; the caller
// scripts the transfer command's step.
inline testsupport::FtpScript::Step& ScriptUpToTransfer(testsupport::FtpScript& script, bool passive) {
    script.Accept().Send("220 Scripted server ready\r\n");
    script.Command().Send("331 Password required\r\n");
    script.Command().Send("230 Logged in\r\n");
    if (passive) {
        script.Command().ListenData().Send("227 Entering Passive Mode ({pasv})\r\n");
    } else {
        script.Command().Send("200 PORT command successful\r\n");
    }
    return script.Command();
}

// Opens the data connection from the server's side in either mode.
inline testsupport::FtpScript::Step& OpenData(testsupport::FtpScript::Step& step, bool passive) {
    return passive ? step.AcceptData() : step.ConnectData();
}

// A blocking client logged in on a scripted server.
inline void LogInTo(ProbeClient& client, const testsupport::ScriptedFtpServer& server, bool passive) {
    client.Port = server.PortText();
    client.UserName = "u";
    client.PassWord = "p";
    client.PassiveMode = passive;
    client.Timeout = 60;
    ASSERT_TRUE(client.LogInSync()) << client.Transcript();
}

inline std::string ModeName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Passive" : "Active";
}

}  // namespace datatest
