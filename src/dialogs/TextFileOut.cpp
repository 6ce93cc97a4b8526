/*
 * Replaces a file in one step by writing a sibling temporary file and renaming it.
 */
#include "dialogs/TextFileOut.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace dialogs {

bool writeFileReplacing(const std::string& path, const std::string& bytes) {
    // The process id keeps two processes writing the same target from sharing a temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing brings out buffered write errors, such as a full disk, while the old target is
        // still untouched.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace dialogs
