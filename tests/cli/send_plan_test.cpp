/*
 * Checks how PlanSend turns arguments, a destination and saved settings into either a plan or a
 * mistake, mostly through tables of cases. Each test builds plain inputs with ArgumentsFor and
 * DestinationWith, changes just the fields it is about, and compares the resulting plan. Planned
 * unwraps the plan where one must exist; the encryption and link tests call PlanSend directly
 * because they expect mistakes too. The pauses between retries are also checked on their own at
 * the end.
 */
#include "cli/send_plan.h"

#include <gtest/gtest.h>

namespace {

using cli::SendArguments;
using cli::TlsChoice;
using settings::TEncryption;
using transfer::ExistingFiles;
using Scheme = ftp::TAddressScheme;

// Leaves the destination without a profile; a test that needs saved profile values adds one
// itself. The name, user and directory set here are expected back unchanged in the plan.
cli::Destination DestinationWith(Scheme scheme) {
    cli::Destination destination;
    destination.name = "home server";
    destination.address.scheme = scheme;
    destination.address.host = "ftp.example.org";
    destination.user = "me";
    destination.remoteDirectory = "www/site";
    return destination;
}

SendArguments ArgumentsFor(std::vector<std::string> paths) {
    SendArguments arguments;
    arguments.destination = "home server";
    arguments.paths = std::move(paths);
    return arguments;
}

cli::SendPlan Planned(const SendArguments& arguments, const cli::Destination& destination,
                      const settings::TGlobalSettings& saved = {}, const settings::TExtensionList& ascii = {},
                      bool terminal = false) {
    cli::SendPlanning planning = cli::PlanSend(arguments, destination, saved, ascii, terminal);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
    // failure the caller gets an empty plan, so its own checks go on without reading an absent
    // one.
    EXPECT_TRUE(planning.plan) << planning.mistake;
    return planning.plan ? *planning.plan : cli::SendPlan{};
}

// One combination of URL scheme, --tls option and saved setting, with the encryption that must
// come out.
struct EncryptionCase {
    Scheme scheme;
    std::optional<TlsChoice> tls;
    TEncryption saved;
    std::optional<TEncryption> expected;  // nothing: a mistake
};

TEST(SendPlan, ChoosesTheEncryptionFromTheSchemeTheOptionAndTheSavedOne) {
    const EncryptionCase cases[] = {
        {Scheme::asNone, std::nullopt, TEncryption::WhenOffered, TEncryption::WhenOffered},
        {Scheme::asNone, std::nullopt, TEncryption::PlainOnly, TEncryption::PlainOnly},
        {Scheme::asNone, TlsChoice::Required, TEncryption::PlainOnly, TEncryption::Required},
        {Scheme::asNone, TlsChoice::Off, TEncryption::Required, TEncryption::PlainOnly},
        {Scheme::asFtp, std::nullopt, TEncryption::Required, TEncryption::PlainOnly},
        {Scheme::asFtp, TlsChoice::Required, TEncryption::PlainOnly, TEncryption::Required},
        {Scheme::asFtp, TlsChoice::WhenOffered, TEncryption::PlainOnly, TEncryption::WhenOffered},
        {Scheme::asFtpes, std::nullopt, TEncryption::PlainOnly, TEncryption::Required},
        {Scheme::asFtpes, TlsChoice::WhenOffered, TEncryption::PlainOnly, TEncryption::Required},
        {Scheme::asFtps, std::nullopt, TEncryption::PlainOnly, TEncryption::Required},
        {Scheme::asFtpes, TlsChoice::Off, TEncryption::WhenOffered, std::nullopt},
        {Scheme::asFtps, TlsChoice::Off, TEncryption::WhenOffered, std::nullopt},
    };
    for (const EncryptionCase& c : cases) {
        // In the trace, tls -1 stands for no option given.
        SCOPED_TRACE(testing::Message() << "scheme " << int(c.scheme) << ", tls " << (c.tls ? int(*c.tls) : -1)
                                        << ", saved " << int(c.saved));
        SendArguments arguments = ArgumentsFor({"a.txt"});
        arguments.tls = c.tls;
        settings::TGlobalSettings saved;
        saved.Encryption = c.saved;
        const cli::SendPlanning planning = cli::PlanSend(arguments, DestinationWith(c.scheme), saved, {}, false);
        // An ASSERT, because the lines below read c.expected whenever there is a plan; this makes
        // sure that both are present or both absent.
        ASSERT_EQ(planning.plan.has_value(), c.expected.has_value());
        if (planning.plan)
            EXPECT_EQ(planning.plan->connection.encryption, *c.expected);
        else
            EXPECT_EQ(planning.mistake, "--tls=off contradicts the destination's ftpes:// or ftps://");
    }
}

// The choice given on the command line, if there is one, the saved choice, and whether a terminal
// can answer questions.
struct ExistingCase {
    std::optional<ExistingFiles> given;
    settings::TExistingFiles saved;
    bool terminal;
    ExistingFiles expected;
};

TEST(SendPlan, AsksAboutExistingFilesOnlyWhereATerminalCanAnswer) {
    using Saved = settings::TExistingFiles;
    // A given choice wins over the saved one, whatever that is. The terminal matters for a saved
    // Ask: it stays Ask with one and becomes Skip without, so a run that nobody watches leaves
    // existing files alone.
    const ExistingCase cases[] = {
        {std::nullopt, Saved::Replace, false, ExistingFiles::Replace},
        {std::nullopt, Saved::Skip, false, ExistingFiles::Skip},
        {std::nullopt, Saved::ResumeShorter, false, ExistingFiles::Resume},
        {std::nullopt, Saved::Ask, true, ExistingFiles::Ask},
        {std::nullopt, Saved::Ask, false, ExistingFiles::Skip},
        {std::nullopt, Saved::ReplaceChanged, false, ExistingFiles::ReplaceChanged},
        {ExistingFiles::ReplaceChanged, Saved::Replace, false, ExistingFiles::ReplaceChanged},
        {ExistingFiles::Replace, Saved::Ask, true, ExistingFiles::Replace},
        {ExistingFiles::Resume, Saved::Skip, false, ExistingFiles::Resume},
    };
    for (const ExistingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "saved " << int(c.saved) << ", terminal " << c.terminal);
        SendArguments arguments = ArgumentsFor({"a.txt"});
        arguments.existing = c.given;
        settings::TGlobalSettings saved;
        saved.ExistingFiles = c.saved;
        EXPECT_EQ(Planned(arguments, DestinationWith(Scheme::asNone), saved, {}, c.terminal).run.options.existing,
                  c.expected);
    }
}

TEST(SendPlan, GivenOptionsWinOverSavedOnes) {
    // The saved values are picked to differ from the options given further down, so that each
    // check shows which of the two sources was used.
    settings::TGlobalSettings saved;
    saved.UsePassive = false;
    saved.TemporaryNames = false;
    saved.UseFirewall = true;
    saved.FirewallHost = "gate.example.org";
    saved.FirewallPort = "2121";
    // The capitals are deliberate: ".TXT" must come out as ".txt" in the plan and still match
    // "A.Txt".
    const settings::TExtensionList savedAscii{".TXT", ".html"};
    const cli::Destination destination = DestinationWith(Scheme::asNone);

    const cli::SendPlan bySaved =
        Planned(ArgumentsFor({"/d/A.Txt", "/d/b.bin", "/d/folder", "/d/.html"}), destination, saved, savedAscii);
    EXPECT_FALSE(bySaved.connection.passive);
    EXPECT_FALSE(bySaved.run.options.temporaryNames);
    EXPECT_FALSE(bySaved.run.options.keepTimes);
    EXPECT_EQ(bySaved.run.options.asciiExtensions, (std::vector<std::string>{".txt", ".html"}));
    // With no number of retries given there are five, each pause twice the one before, starting at
    // one second.
    EXPECT_EQ(bySaved.run.options.retryPausesMs, (std::vector<int>{1000, 2000, 4000, 8000, 16000}));
    ASSERT_EQ(bySaved.run.items.size(), 4u);
    EXPECT_TRUE(bySaved.run.items[0].ascii);
    EXPECT_FALSE(bySaved.run.items[1].ascii);
    // "/d/folder" has no extension to match, so it is not marked as text.
    EXPECT_FALSE(bySaved.run.items[2].ascii);
    EXPECT_TRUE(bySaved.run.items[3].ascii);  // by its last dot, as the window ticks it
    EXPECT_EQ(bySaved.run.items[1].localPath, "/d/b.bin");
    EXPECT_TRUE(bySaved.connection.useFirewall);
    EXPECT_EQ(bySaved.connection.firewallHost, "gate.example.org");
    EXPECT_EQ(bySaved.connection.firewallPort, "2121");
    EXPECT_EQ(bySaved.run.destinationName, "home server");
    EXPECT_EQ(bySaved.run.remoteDirectory, "www/site");
    EXPECT_EQ(bySaved.connection.user, "me");
    EXPECT_EQ(bySaved.run.options.connections, 1) << "one connection unless asked";

    SendArguments given = ArgumentsFor({"/d/A.Txt", "/d/b.bin"});
    given.dataConnection = cli::DataConnection::Passive;
    given.temporaryNames = true;
    given.keepTimes = true;
    // A given list replaces the saved one instead of adding to it: b.bin turns into text, and
    // A.Txt no longer is.
    given.asciiExtensions = std::vector<std::string>{".bin"};
    // Zero is a choice of its own and leaves the list of pauses empty; leaving the option out gave
    // five above.
    given.retries = 0;
    given.connections = 4;
    given.quiet = true;
    given.passwordFromStdin = true;
    given.logFile = "run.log";
    given.trustedFingerprint = "AB:CD";
    const cli::SendPlan byGiven = Planned(given, destination, saved, savedAscii);
    EXPECT_TRUE(byGiven.connection.passive);
    EXPECT_TRUE(byGiven.run.options.temporaryNames);
    EXPECT_TRUE(byGiven.run.options.keepTimes);
    EXPECT_FALSE(byGiven.run.items[0].ascii);
    EXPECT_TRUE(byGiven.run.items[1].ascii);
    EXPECT_TRUE(byGiven.run.options.retryPausesMs.empty());
    EXPECT_EQ(byGiven.run.options.connections, 4);
    EXPECT_TRUE(byGiven.quiet);
    EXPECT_TRUE(byGiven.passwordFromStdin);
    EXPECT_EQ(byGiven.logFile, "run.log");
    EXPECT_EQ(byGiven.connection.trustedFingerprint, "AB:CD");

    // Changed only now, after both plans above were made: bySaved needed it off. With no option
    // given, the saved value must reach the plan.
    saved.KeepTimes = true;
    EXPECT_TRUE(Planned(ArgumentsFor({"/d/b.bin"}), destination, saved, savedAscii).run.options.keepTimes);
}

// Whether links are wanted, the two places an address can come from, and the one that the plan
// must use.
struct LinksCase {
    bool printUrls;
    std::optional<std::string> given, saved;  // --web-address, the profile's weburl
    std::optional<std::string> expected;      // nothing with --print-urls: a mistake
};

TEST(SendPlan, PrintsLinksFromTheGivenWebAddressElseTheProfilesAndWithoutOneRefuses) {
    // Without --print-urls an address from either place is ignored and the plan holds none. With
    // it the given address wins even when it is blank: " \t" is refused although the profile has a
    // usable one, so there is no falling back.
    const LinksCase cases[] = {
        {false, std::nullopt, "https://example.org/", std::nullopt},
        {false, "https://given.example/", std::nullopt, std::nullopt},
        {true, std::nullopt, "https://example.org/", "https://example.org/"},
        {true, "https://given.example/", "https://example.org/", "https://given.example/"},
        {true, std::nullopt, std::nullopt, std::nullopt},
        {true, std::nullopt, " ", std::nullopt},
        {true, " \t", "https://example.org/", std::nullopt},
    };
    for (const LinksCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.printUrls << " " << c.given.value_or("-") << " " << c.saved.value_or("-"));
        SendArguments arguments = ArgumentsFor({"/d/a.bin"});
        arguments.printUrls = c.printUrls;
        arguments.webAddress = c.given;
        cli::Destination destination = DestinationWith(Scheme::asNone);
        // The saved web address lives in the profile, so one has to exist before webUrl can be set
        // on it.
        destination.profile = cli::SavedProfile{"home server", {}};
        destination.profile->stored.webUrl = c.saved;
        const cli::SendPlanning planning = cli::PlanSend(arguments, destination, {}, {}, false);
        // Only a missing address together with --print-urls is a mistake. The cases without the
        // option also expect nothing, but must still give a plan, with linksFrom empty.
        if (c.printUrls && !c.expected) {
            EXPECT_FALSE(planning.plan);
            EXPECT_EQ(planning.mistake,
                      "--print-urls needs a web address: save one in the profile, or give --web-address=URL");
            continue;
        }
        ASSERT_TRUE(planning.plan) << planning.mistake;
        EXPECT_EQ(planning.plan->linksFrom, c.expected);
    }
}

TEST(SendPlan, RetriesDoubleTheirPauseUpToAMinute) {
    EXPECT_EQ(cli::RetryPausesMs(0), std::vector<int>{});
    EXPECT_EQ(cli::RetryPausesMs(2), (std::vector<int>{1000, 2000}));
    // The seventh pause would double 32000 to 64000 and is cut to 60000, where the later ones
    // stay. The list has one pause for each retry.
    EXPECT_EQ(cli::RetryPausesMs(9), (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
}

}  // namespace
