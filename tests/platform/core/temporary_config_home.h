#pragma once

#include "platform/core/registry.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// Points XDG_CONFIG_HOME at a fresh folder while it lives, so that the real
// settings file of the program is written there.
class TemporaryConfigHome {
public:
    TemporaryConfigHome()
        : saved_(qgetenv("XDG_CONFIG_HOME")), hadValue_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit());
    }
    ~TemporaryConfigHome() {
        if (hadValue_) {
            qputenv("XDG_CONFIG_HOME", saved_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    static std::string FileText() {
        std::ifstream in(platform::RegistryFilePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteFile(const std::string& text) {
        std::filesystem::create_directories(platform::RegistryFilePath().parent_path());
        std::ofstream(platform::RegistryFilePath(), std::ios::binary) << text;
    }

private:
    QTemporaryDir folder_;
    QByteArray saved_;
    bool hadValue_;
};

}  // namespace testsupport
