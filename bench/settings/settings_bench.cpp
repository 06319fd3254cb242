// Loads and saves the settings of many host profiles the way the main window
// does (app::THostProfiles::LoadSettings and SaveSettings on the real settings
// file), and, as the peer in the same run, QSettings reading and writing the
// same values in an INI file. Rounds interleaved; prints the median and the
// range of each, Dravik's load alone (what the window waits for at its
// start), and Dravik's time as a ratio of the peer's.
//
//   settings_bench [profiles] [rounds]      (default 10000 and 7)

#include "encode/encode.h"
#include "app/host_profiles.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Saved passwords are not part of the measure: no keyring answers.
class NoKeyring final : public settings::TPasswordKeyring {
public:
    void Read(const settings::TKeyringEntry&, TReadDone done) override { done(settings::TKeyringAnswer::kaFailed, {}); }
    void Store(const settings::TKeyringEntry&, const std::string&, TStoreDone done) override { done(false); }
    void Remove(const settings::TKeyringEntry&) override {}
    int Pending() const override { return 0; }
};

std::string ProfileName(int i) {
    return "profile " + std::to_string(i);
}

// The profiles in the order of their numbers, as a script that makes them
// writes them ("profile 10" before "profile 2" in Dravik's own order): a
// file in any order must load in linear time.
void WriteSettingsFile(const std::string& folder, int profiles) {
    std::ofstream out(folder + "/dravik/registry.reg", std::ios::binary);
    out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts]\n\"lasthost\"=\"" << ProfileName(0) << "\"\n";
    for (int i = 0; i < profiles; ++i) {
        const std::string name = ProfileName(i);
        out << "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Hosts\\" << name << "]\n"
            << "\"address\"=\"ftp.example.org\"\n\"anonymous\"=dword:00000000\n\"username\"=\"mary\"\n"
            << "\"remember\"=dword:00000000\n\"password\"=\"\"\n\"insub\"=dword:00000001\n\"subdir\"=\"up/new\"\n";
    }
    out << "\n[HKEY_CURRENT_USER\\Software\\Dravik\\Options]\n\"passivemode\"=dword:00000001\n";
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct RoundSeconds {
    double load, save;
};

// One start and close of the main window's settings, on a file written anew
// (a save writes it in Dravik's own order).
RoundSeconds DravikRound(const std::string& folder, int count) {
    WriteSettingsFile(folder, count);
    QWidget window;
    QComboBox hostcmbox(&window), dircmbox(&window);
    hostcmbox.setEditable(true);
    dircmbox.setEditable(true);
    QLineEdit addressedit(&window), useredit(&window), passedit(&window);
    QCheckBox anonyckbox(&window), remckbox(&window);
    QRadioButton RB1(&window), RB2(&window);
    settings::TExtensionList txtlist{".txt"};
    encode::Tencode encode1;
    app::THostProfiles profiles({&hostcmbox, &addressedit, &useredit, &passedit, &anonyckbox, &remckbox, &RB1,
                                      &RB2, &dircmbox, &txtlist, &encode1},
                                     std::make_unique<NoKeyring>());
    const double load = Seconds([&] { profiles.LoadSettings(); });
    return {load, Seconds([&] { profiles.SaveSettings(); })};
}

// The same values read one by one and written back through QSettings.
double PeerRound(const QString& iniFile, int profiles) {
    return Seconds([&] {
        QSettings ini(iniFile, QSettings::IniFormat);
        for (const QString& group : ini.childGroups()) {
            ini.beginGroup(group);
            for (const QString& key : ini.childKeys()) ini.value(key);
            ini.endGroup();
        }
        ini.setValue(QString::fromStdString(ProfileName(profiles / 2)) + "/address", "changed");
        ini.sync();
    });
}

void FillPeer(const QString& iniFile, int profiles) {
    QSettings ini(iniFile, QSettings::IniFormat);
    for (int i = 0; i < profiles; ++i) {
        ini.beginGroup(QString::fromStdString(ProfileName(i)));
        for (const char* key : {"address", "anonymous", "username", "remember", "password", "insub", "subdir"})
            ini.setValue(key, "x");
        ini.endGroup();
    }
}

struct Figures {
    double median, low, high;
};

Figures Of(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.front(), seconds.back()};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int profiles = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QDir(config.path()).mkpath("dravik");
    const QString iniFile = config.filePath("peer.ini");
    FillPeer(iniFile, profiles);

    std::vector<double> dravik, loads, peer;
    for (int round = 0; round < rounds; ++round) {
        const RoundSeconds seconds = DravikRound(config.path().toStdString(), profiles);
        dravik.push_back(seconds.load + seconds.save);
        loads.push_back(seconds.load);
        peer.push_back(PeerRound(iniFile, profiles));
    }
    const Figures d = Of(dravik), l = Of(loads), p = Of(peer);
    std::printf("%d profiles, %d rounds: one load and one save\n", profiles, rounds);
    std::printf("  Dravik   median %.3f s (%.3f .. %.3f), the load alone %.3f s (%.3f .. %.3f)\n", d.median, d.low,
                d.high, l.median, l.low, l.high);
    std::printf("  QSettings median %.3f s (%.3f .. %.3f)\n", p.median, p.low, p.high);
    std::printf("  ratio Dravik / QSettings %.2f\n", d.median / p.median);
    return 0;
}
