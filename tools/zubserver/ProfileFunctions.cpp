// Settings files: "getProfile" serves them from <data>/profiles, "putProfile" takes them back
// in pieces; "getZubServerSetting" serves <data>/ZubServerSetting.ini, the server's own DICOM
// service ([Config] AE, IP, Port), empty when the file is missing. A file is held by another terminal while
// "<file>.lock" exists: every piece is then answered "locked".
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

#include "ZubServer.h"

namespace zub {

namespace {

/// One path component from a request: a plain file or folder name, nothing that climbs out.
bool safeComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

std::vector<std::string> splitFolders(const std::string& value) {
    std::vector<std::string> components;
    std::size_t start = 0;
    for (std::size_t end = value.find('\\'); end != std::string::npos; end = value.find('\\', start)) {
        components.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    components.push_back(value.substr(start));
    return components;
}

/// <data>/profiles/[TYPE/][SEGMENT/]<name>; empty when a part is not a safe name.
std::string profilePath(const ServerOptions& options, const FormRequest& request, const std::string& name) {
    std::string path = options.dataFolder + "profiles/";
    for (const char* part : {"TYPE", "SEGMENT"}) {
        const std::string value = request.get(part);
        if (value.empty())
            continue;
        // A TYPE may name nested folders joined by "\\" ("Patient\\<pid>\\<uid>"), each a safe name.
        for (const std::string& component :
             std::string(part) == "TYPE" ? splitFolders(value) : std::vector{value}) {
            if (!safeComponent(component))
                return {};
            path += component + "/";
        }
    }
    return safeComponent(name) ? path + name : std::string();
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string profileFunctionsReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

} // namespace

void registerProfileFunctions(ZubServer& server) {
    server.addFunction("getProfile", [&server](const FormRequest& request) {
        const std::string path = profilePath(server.options(), request, request.get("NAME"));
        if (path.empty())
            return Answer{400, "text/plain", "bad name\n"};
        if (exists(path))
            return Answer::text(profileFunctionsReadWhole(path));
        // The per-user file falls back to the server's default file; a missing file is answered
        // with one line that names it.
        const std::string fallback = profilePath(server.options(), request, request.get("DEF"));
        if (!fallback.empty() && exists(fallback))
            return Answer::text(profileFunctionsReadWhole(fallback));
        return server.line("file not found : " + request.get("NAME"));
    });

    server.addFunction("getZubServerSetting", [&server](const FormRequest&) {
        const std::string path = server.options().dataFolder + "ZubServerSetting.ini";
        return Answer::text(exists(path) ? profileFunctionsReadWhole(path) : std::string());
    });

    // Uploads in progress, by target path: the bytes received so far.
    auto uploads = std::make_shared<std::map<std::string, std::string>>();
    server.addFunction("putProfile", [&server, uploads](const FormRequest& request) {
        const std::string path = profilePath(server.options(), request, request.get("NAME"));
        if (path.empty())
            return Answer{400, "text/plain", "bad name\n"};
        if (exists(path + ".lock"))
            return server.line("locked");
        std::string& content = (*uploads)[path];
        if (!request.has("notranc"))
            content.clear();
        content += request.getRaw("data");
        if (request.get("last") == "1") {
            makeFolders(path);
            const std::string temporary = path + ".part";
            std::ofstream(temporary, std::ios::binary | std::ios::trunc) << content;
            if (std::rename(temporary.c_str(), path.c_str()) != 0)
                throw std::runtime_error("cannot store " + path);
            uploads->erase(path);
        }
        return server.line("y");
    });
}

} // namespace zub
