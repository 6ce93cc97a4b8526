// Templates that change a study of the image server: its deletion and its reading judgement.
// Every value is bound. The data folder's options.ini may name exam IDs the server refuses
// ("REFUSE_EXAM_IDS=<id>,<id>"): their requests answer the error record, as a failing
// statement of the real server does.
#include <sstream>
#include <stdexcept>
#include <string>

#include "RecordStreamWriter.h"
#include "ZubServer.h"

namespace zub {

namespace {

/// A value spliced between quotes in the server's template: the client doubles each quote.
std::string quotedLiteral(const FormRequest& request, const std::string& name) {
    std::string value = request.get(name);
    for (std::size_t at = value.find("''"); at != std::string::npos; at = value.find("''", at + 1))
        value.erase(at, 1);
    return value;
}

void refuseListedExam(const ZubServer& server, const std::string& exam) {
    std::istringstream listed(optionValue(server.options().dataFolder, "REFUSE_EXAM_IDS"));
    std::string id;
    while (std::getline(listed, id, ','))
        if (id == exam)
            throw std::runtime_error("refused exam " + exam);
}

long long judgeValue(const std::string& text) {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size())
        throw std::runtime_error("bad judge " + text);
    return value;
}

} // namespace

void registerStudyWriteTemplates(ZubServer& server) {
    server.addTemplate("deleteStudy.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
        const std::string exam = request.get("exam");
        refuseListedExam(server, exam);
        for (const char* table : {"BaseInfo", "StudyInfo", "SeriesInfo", "ImageInfo", "StudyInfoEx",
                                  "ReadJudge", "RequestInfo", "REPORT_INFO"})
            server.database().run(std::string("DELETE FROM ") + table + " WHERE Exam_ID = ?", {exam});
        writer.resultBegin();
        writer.resultEnd();
    });
    server.addTemplate(
        "SaveReadJudge.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
            const std::string exam = quotedLiteral(request, "exam");
            refuseListedExam(server, exam);
            server.database().run(
                "INSERT INTO ReadJudge (Exam_ID, Judge, Description, UserName) VALUES (?, ?, ?, ?)"
                " ON CONFLICT(Exam_ID) DO UPDATE SET Judge = excluded.Judge,"
                " Description = excluded.Description, UserName = excluded.UserName",
                {exam, judgeValue(request.get("judge")), quotedLiteral(request, "desc"),
                 quotedLiteral(request, "user")});
            writer.resultBegin();
            writer.resultEnd();
        });
}

} // namespace zub
