// kyclient: the study search client. The subsystems are being built from the bottom up; until
// the user interface exists, the program runs its headless start-up and reports what it did.

#include <cstdio>
#include <exception>

#include "core/messages/Messages.h"
#include "platform/os/ProgramFolder.h"

int main(int argc, char** argv) {
    try {
        util::loadMessageTable("en");
        const std::string home = platform::programFolder();
        std::printf("kyclient: program folder %s\n", home.c_str());
        std::printf("kyclient: %s\n", util::getMessage(542).c_str());
        std::printf("kyclient: %s\n", util::getMessage(543).c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyclient: %s\n", e.what());
        return 1;
    }
}
