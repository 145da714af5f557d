// An import program that never finishes: it takes the command line of the
// real ones, sets up their stop handling, leaves a file in the result's
// folder (as a conversion under way would) with its own process id in it,
// and waits. The tests that stop its caller use it: only how it ends
// matters there, not what it reads.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "plugins/import_command.h"

int main(int argc, char** argv) {
    mevix::ImportCommand command;
    if (!mevix::ParseImportCommand(argc, argv, command)) return 2;
    if (command.temporaryFolder) mevix::RemoveFolderOnStop(command.out);
    // Not for ever if its caller's test fails to end it.
    alarm(60);
    const std::string mark = std::string(command.out) + ".running";
    if (std::FILE* f = std::fopen(mark.c_str(), "w")) {
        std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
        std::fclose(f);
    }
    for (;;) pause();
}
