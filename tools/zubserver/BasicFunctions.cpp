// echo, version, server options and the operation log.
#include <fstream>

#include "ZubServer.h"

namespace zub {

/// The value of KEY in <data>/options.ini ("KEY=value" lines; section lines are skipped).
std::string optionValue(const std::string& folder, const std::string& key) {
    std::ifstream in(folder + "options.ini");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos && line.compare(0, eq, key) == 0 && eq == key.size())
            return line.substr(eq + 1);
    }
    return "false";
}

void registerBasicFunctions(ZubServer& server) {
    server.addFunction(
        "echo", [&server](const FormRequest& request) { return server.line(request.parameterText()); });
    server.addFunction("version",
                       [&server](const FormRequest&) { return server.line(server.options().version); });
    // An option whose value is "!fail" makes its request fail with a server error, as an
    // unreachable or broken server would.
    server.addFunction("getOptionState", [&server](const FormRequest& request) {
        const std::string value = optionValue(server.options().dataFolder, request.get("KEY"));
        if (value == "!fail")
            return Answer{500, "text/plain", "option failed\n"};
        return server.line(value);
    });
    server.addFunction("KyputLog", [&server](const FormRequest& request) {
        // The terminal comes as PLACE when a client names it.
        server.database().run("INSERT INTO OperationLog (UserName, Exam_ID, Action, Note, Patient_ID, "
                              "Patient_Name, Study_Date, Modality, Place)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              {request.get("USER"), request.get("EXAM"), request.get("ACTION"),
                               request.get("NOTE"), request.get("PATIENTID"), request.get("NAME"),
                               request.get("STUDYDATE"), request.get("MODALITY"), request.get("PLACE")});
        return server.line("y");
    });
}

} // namespace zub
