// "sqlminus_common": the study templates of a server whose patients live in the shared
// database. The client doubles every quote of such a WHERE text; the server undoes that before
// the text meets the whitelist grammar.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "RecordStreamWriter.h"
#include "StudyQuery.h"
#include "ZubServer.h"

namespace zub {

namespace {

std::string undoubleQuotes(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain += text[i];
        if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'')
            ++i;
    }
    return plain;
}

using CommonTemplate = std::function<void(const std::string& where, RecordStreamWriter&)>;

} // namespace

void registerCommonTemplates(ZubServer& server) {
    auto query = std::make_shared<const StudyQuery>(server);
    auto templates = std::make_shared<std::map<std::string, CommonTemplate>>();
    (*templates)["SelectStudyCommon.sql"] = [query](const std::string& where, RecordStreamWriter& writer) {
        writeStudyRows(*query->prepare(where, studySelect(), kStudyOrder), writer, false);
    };
    (*templates)["SelectStudyCountCommon.sql"] = [query](const std::string& where,
                                                         RecordStreamWriter& writer) {
        writeTextRows(*query->prepare(where, "SELECT COUNT(*)", ""), writer);
    };
    (*templates)["SelectRefPatientCommon.sql"] = [&server](const std::string& where,
                                                           RecordStreamWriter& writer) {
        writePatientRows(server, where, writer);
    };
    (*templates)["SelectKyLogTraditionalCommon.sql"] = [&server](const std::string& where,
                                                                 RecordStreamWriter& writer) {
        writeLogRows(server, "common", where, writer);
    };
    // Other templates (user edits and the like) run as under "sqlminus".
    server.addFunction("sqlminus_common", [&server, templates](const FormRequest& request) {
        const auto it = templates->find(request.get("file"));
        if (it == templates->end())
            return server.runSqlTemplate(request);
        return server.recordAnswer(
            [&](RecordStreamWriter& writer) { it->second(undoubleQuotes(request.get("where")), writer); });
    });
}

} // namespace zub
