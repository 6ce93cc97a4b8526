// The templates that change study data and patient links: comments, reading requests, reading
// judgements, study deletion and link groups. The client sends each value with its single quotes doubled, as
// the server's SQL text takes it between quotes; the stand-in undoes the doubling and binds the value. A key
// listed in RefusedKey is refused with an error record, as a server refuses a change it cannot make.
#include <stdexcept>
#include <string>

#include "RecordStreamWriter.h"
#include "ZubServer.h"

namespace zub {

namespace {

constexpr int kFirstComment = 1;
constexpr int kLastComment = 10;

/// A value as the server's SQL text would read it between quotes: every doubled quote one
/// quote; a lone quote would end the literal, so it is refused.
std::string writeTemplatesLiteralBody(const std::string& value) {
    std::string body;
    for (std::size_t i = 0; i < value.size(); ++i) {
        body += value[i];
        if (value[i] != '\'')
            continue;
        if (i + 1 >= value.size() || value[i + 1] != '\'')
            throw std::runtime_error("unterminated quote in a value");
        ++i;
    }
    return body;
}

std::string value(const FormRequest& request, const std::string& name) {
    if (!request.has(name))
        throw std::runtime_error("missing parameter " + name);
    return writeTemplatesLiteralBody(request.get(name));
}

void refuseListed(ZubServer& server, const std::string& key) {
    auto statement = server.database().prepare("SELECT COUNT(*) FROM RefusedKey WHERE Value = ?");
    statement->bind(1, key);
    if (statement->step() && statement->integer(0) > 0)
        throw std::runtime_error("refused: " + key);
}

void answerDone(RecordStreamWriter& writer) {
    writer.resultBegin();
    writer.resultEnd();
}

void saveComment(ZubServer& server, const FormRequest& request, RecordStreamWriter& writer) {
    const std::string examId = value(request, "id");
    const std::string comment = value(request, "comment");
    const std::string useEx = value(request, "useex");
    refuseListed(server, examId);
    if (useEx == "1") {
        server.database().run("INSERT OR REPLACE INTO StudyInfoEx (Exam_ID, Comment) VALUES (?, ?)",
                              {examId, comment});
    } else {
        const int number = std::stoi(value(request, "no"));
        if (number < kFirstComment || number > kLastComment)
            throw std::runtime_error("no such comment: " + std::to_string(number));
        // The column name comes from the checked number, never from the request's text.
        server.database().run("UPDATE StudyInfo SET Comment" + std::to_string(number) +
                                  " = ? WHERE Exam_ID = ?",
                              {comment, examId});
    }
    answerDone(writer);
}

void saveRequest(ZubServer& server, const FormRequest& request, RecordStreamWriter& writer) {
    const std::string examId = value(request, "id");
    refuseListed(server, examId);
    server.database().run(
        "INSERT OR REPLACE INTO RequestInfo (Exam_ID, Status, Description, Physician) VALUES (?, ?, ?, ?)",
        {examId, value(request, "st"), value(request, "ds"), value(request, "ph")});
    answerDone(writer);
}

void savePatientLink(ZubServer& server, const FormRequest& request, RecordStreamWriter& writer) {
    const std::string patientId = value(request, "pid");
    refuseListed(server, patientId);
    server.database().run(
        "INSERT INTO PatientRefInfo (Patient_ID, Hospital_Code, Group_ID) VALUES (?, '', ?)",
        {patientId, value(request, "grp")});
    answerDone(writer);
}

void deletePatientLink(ZubServer& server, const FormRequest& request, RecordStreamWriter& writer) {
    const std::string patientId = value(request, "pid");
    refuseListed(server, patientId);
    server.database().run("DELETE FROM PatientRefInfo WHERE Patient_ID = ?", {patientId});
    answerDone(writer);
}

/// The study's exam ID comes URL-encoded only: the server's template names it without quotes.
void deleteStudy(ZubServer& server, const FormRequest& request, RecordStreamWriter& writer) {
    const std::string examId = request.get("exam");
    refuseListed(server, examId);
    for (const char* table : {"BaseInfo", "StudyInfo", "SeriesInfo", "ImageInfo", "StudyInfoEx", "ReadJudge",
                              "RequestInfo", "REPORT_INFO"})
        server.database().run(std::string("DELETE FROM ") + table + " WHERE Exam_ID = ?", {examId});
    answerDone(writer);
}

void saveReadJudge(ZubServer& server, const FormRequest& request, RecordStreamWriter& writer) {
    const std::string examId = value(request, "exam");
    refuseListed(server, examId);
    const std::string judge = request.get("judge");
    std::size_t used = 0;
    const long long state = std::stoll(judge, &used);
    if (used != judge.size())
        throw std::runtime_error("bad judge " + judge);
    server.database().run(
        "INSERT OR REPLACE INTO ReadJudge (Exam_ID, Judge, Description, UserName) VALUES (?, ?, ?, ?)",
        {examId, state, value(request, "desc"), value(request, "user")});
    answerDone(writer);
}

} // namespace

void registerWriteTemplates(ZubServer& server) {
    server.addTemplate("deleteStudy.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
        deleteStudy(server, request, writer);
    });
    server.addTemplate("SaveReadJudge.sql",
                       [&server](const FormRequest& request, RecordStreamWriter& writer) {
                           saveReadJudge(server, request, writer);
                       });
    server.addTemplate("SaveComment.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
        saveComment(server, request, writer);
    });
    server.addTemplate("SaveRequest.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
        saveRequest(server, request, writer);
    });
    server.addTemplate("SavePIDRef.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
        savePatientLink(server, request, writer);
    });
    server.addTemplate("DeletePIDRef.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
        deletePatientLink(server, request, writer);
    });
}

} // namespace zub
