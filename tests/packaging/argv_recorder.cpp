// Stands in for the program in the file-manager tests: writes the arguments it
// was started with, each followed by a NUL byte, to the file named by
// DRAVIK_ARGV_RECORD. The file appears whole (written aside, then renamed), so
// a test can wait for it.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("DRAVIK_ARGV_RECORD");
    if (!record) return 2;
    const std::string part = std::string(record) + ".part";
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) return 3;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::fwrite(argument.c_str(), 1, argument.size() + 1, out);
    }
    if (std::fclose(out) != 0) return 4;
    return std::rename(part.c_str(), record) == 0 ? 0 : 5;
}
