#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using app::CommandLine;
using Request = CommandLine::Request;

struct Case {
    std::vector<std::string> arguments;
    Request request;
    std::vector<std::string> files;
};

TEST(CommandLine, TellsFilesFromOptions) {
    const Case cases[] = {
        {{}, Request::Send, {}},
        {{"a.txt", "/tmp/b c.bin"}, Request::Send, {"a.txt", "/tmp/b c.bin"}},
        {{"-"}, Request::Send, {"-"}},
        {{"", "a"}, Request::Send, {"", "a"}},
        {{"--", "--help", "-x", "--"}, Request::Send, {"--help", "-x", "--"}},
        {{"a", "--", "-b"}, Request::Send, {"a", "-b"}},
        {{"a", "--help"}, Request::Help, {}},
        {{"-h"}, Request::Help, {}},
        {{"--version", "a"}, Request::Version, {}},
        {{"a", "--frobnicate"}, Request::Mistake, {}},
        {{"-style=fusion"}, Request::Mistake, {}},
        {{"--help=all"}, Request::Mistake, {}},
        {{"send", "home", "--help"}, Request::SendCommand, {"home", "--help"}},
        {{"send"}, Request::SendCommand, {}},
        {{"--", "send"}, Request::Send, {"send"}},
        {{"./send", "send"}, Request::Send, {"./send", "send"}},
        {{"resume", "--list"}, Request::ResumeCommand, {"--list"}},
        {{"--", "resume"}, Request::Send, {"resume"}},
        {{"send", "resume"}, Request::SendCommand, {"resume"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine command = app::ParseCommandLine(c.arguments);
        EXPECT_EQ(command.request, c.request);
        EXPECT_EQ(command.files, c.files);
    }
}

struct Answer {
    int status;
    std::string out;
    std::string err;
};

Answer AnswerTo(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = app::AnswerWithoutWindow(app::ParseCommandLine(arguments), out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLine, AnswersHelpVersionAndMistakesWithoutAWindow) {
    const Answer help = AnswerTo({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: dravik [--] FILE...\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Usage: dravik send [OPTIONS] DESTINATION PATH...\n"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Answer version = AnswerTo({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Dravik 2.0\n");

    const Answer mistake = AnswerTo({"--frobnicate"});
    EXPECT_EQ(mistake.status, 2);
    EXPECT_EQ(mistake.out, "");
    EXPECT_EQ(mistake.err, "dravik: unknown option '--frobnicate'\nTry 'dravik --help' for more information.\n");
}

}  // namespace
