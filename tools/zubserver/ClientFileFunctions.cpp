// The client's version-up: the version list and the program files of a module level, served
// from <data>/client/<level>/ ("default" for no level). A name that would leave that folder is
// refused. A file with a companion "<name>.nofield" is answered without any field, as a broken
// server would.
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "RecordStreamWriter.h"
#include "ZubServer.h"

namespace zub {

namespace {

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// The parts of a relative name ("\" read as "/"); empty when a part is empty, "." or "..", or
/// the name is absolute.
std::vector<std::string> safeParts(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : name + "/") {
        if (c == '/' || c == '\\') {
            if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
                return {};
            parts.push_back(part);
            part.clear();
        } else if (c == '\0') {
            return {};
        } else {
            part += c;
        }
    }
    return parts;
}

/// <data>/client/<level>/, or empty when the level is not one plain name.
std::string levelFolder(const ZubServer& server, const FormRequest& request) {
    const std::string level = request.get("level").empty() ? "default" : request.get("level");
    const auto parts = safeParts(level);
    return parts.size() == 1 ? server.options().dataFolder + "client/" + level + "/" : std::string();
}

Answer failure(const ZubServer& server, const std::string& text) {
    RecordStreamWriter writer(server.codec());
    writer.error(text);
    return {200, "application/octet-stream", writer.bytes()};
}

} // namespace

void registerClientFileFunctions(ZubServer& server) {
    server.addFunction("getClientVersion", [&server](const FormRequest& request) {
        const std::string folder = levelFolder(server, request);
        if (folder.empty())
            return Answer{400, "text/plain", "bad level\n"};
        return Answer::text(isFile(folder + "version.ini") ? readWhole(folder + "version.ini")
                                                           : std::string());
    });
    server.addFunction("getClientFile", [&server](const FormRequest& request) {
        const std::string folder = levelFolder(server, request);
        const auto parts = safeParts(request.get("FILE1"));
        if (folder.empty() || parts.empty())
            return failure(server, "refused name: " + request.get("FILE1"));
        std::string path = folder;
        for (std::size_t i = 0; i < parts.size(); ++i)
            path += (i ? "/" : "") + parts[i];
        RecordStreamWriter writer(server.codec());
        if (!isFile(path)) {
            writer.fileNotFound();
            return Answer{200, "application/octet-stream", writer.bytes()};
        }
        writer.resultBegin();
        if (!isFile(path + ".nofield")) {
            writer.rowBegin();
            writer.rawField(readWhole(path));
            writer.rowEnd();
        }
        writer.resultEnd();
        return Answer{200, "application/octet-stream", writer.bytes()};
    });
}

} // namespace zub
