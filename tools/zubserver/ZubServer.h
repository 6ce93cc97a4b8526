#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Database.h"
#include "FormRequest.h"
#include "TextCodec.h"

namespace zub {

struct ServerOptions {
    std::string dataFolder; ///< profiles/, options.ini and the database live here
    std::string database;   ///< SQLite file; empty: <dataFolder>/zubserver.db
    std::string codePage = "CP932";
    std::string version = "4.0.0.0";
    /// When set, every "sqlminus" request is answered with this file's bytes as they are.
    std::string sqlAnswerFile;
};

/// One HTTP answer.
struct Answer {
    int status = 200;
    std::string contentType = "application/octet-stream";
    std::string body;

    static Answer text(const std::string& wireText) { return {200, "text/plain", wireText}; }
};

/// The image server stand-in: takes a POST body, runs the named function and answers as the
/// client expects. Functions are registered by name, SQL templates of "sqlminus" by file
/// name, so that later functions join without touching the dispatcher.
class ZubServer {
public:
    using Function = std::function<Answer(const FormRequest&)>;
    using Template = std::function<void(const FormRequest&, class RecordStreamWriter&)>;

    explicit ZubServer(ServerOptions options);

    /// Serves one request body; requests are served one at a time.
    Answer handle(const std::string& body);

    void addFunction(const std::string& name, Function function);
    void addTemplate(const std::string& file, Template sqlTemplate);
    /// Runs before every SQL template, so that the tables hold what the data folder holds.
    void addBeforeTemplates(std::function<void()> hook) { m_beforeTemplates.push_back(std::move(hook)); }

    const ServerOptions& options() const { return m_options; }
    const TextCodec& codec() const { return m_codec; }
    Database& database() { return *m_database; }
    /// A record stream answer filled by the function; a failure answers with the error record
    /// alone, as the server does for a bad query.
    Answer recordAnswer(const std::function<void(class RecordStreamWriter&)>& fill) const;
    /// A line of text in the server's code page, ended by a line feed.
    Answer line(const std::string& utf8) const { return Answer::text(m_codec.fromUtf8(utf8) + "\n"); }

    /// Runs the "file" template of a "sqlminus" request with its bound values.
    Answer runSqlTemplate(const FormRequest& request);

private:
    ServerOptions m_options;
    TextCodec m_codec;
    std::unique_ptr<Database> m_database;
    std::map<std::string, Function> m_functions;
    std::map<std::string, Template> m_templates;
    std::vector<std::function<void()>> m_beforeTemplates;
    std::mutex m_lock;
};

/// One result of rows, every column a text field in the server's code page.
void writeTextRows(Statement& statement, class RecordStreamWriter& writer);

/// The xJpeg GET service for the query parameters of one request.
Answer serveXJpeg(const ServerOptions& options, bool xJpeg,
                  const std::multimap<std::string, std::string>& query);

/// The report preview page ("?reportPreview&no=") and its picture ("?reportPicture").
Answer serveReportPreview(const std::multimap<std::string, std::string>& query);

/// Patient rows (ID, names, sex, birth date, comment, study count, latest study date, link
/// group) for a WHERE text on PatientInfo columns.
void writePatientRows(ZubServer& server, const std::string& where, class RecordStreamWriter& writer);

/// Registration of each family of functions (one source file each).
void registerBasicFunctions(ZubServer& server);
void registerProfileFunctions(ZubServer& server);
void registerStudyTemplates(ZubServer& server);
/// deleteStudy.sql and SaveReadJudge.sql.
void registerStudyWriteTemplates(ZubServer& server);
void registerDatabaseTemplates(ZubServer& server);
void registerCommonTemplates(ZubServer& server);
void registerPatientTemplates(ZubServer& server);
/// SaveComment, SaveRequest, SavePIDRef and DeletePIDRef over the study and link tables.
void registerWriteTemplates(ZubServer& server);
void registerUserFunctions(ZubServer& server);
void registerLogTemplates(ZubServer& server);
/// The operation log rows for a WHERE text of one form: "new" (KyLog02), "old" (KyLog with the
/// patient table) or "common" (KyLog with CP.).
void writeLogRows(ZubServer& server, const std::string& form, const std::string& where,
                  class RecordStreamWriter& writer);
void registerClientFileFunctions(ZubServer& server);

/// The value of a key of <data>/options.ini, "false" when absent.
std::string optionValue(const std::string& folder, const std::string& key);
void registerImagePathFunction(ZubServer& server);
/// getImage, getDicomTag, getDicomRaw, the any-path functions and the series-image templates
/// over the DICOM files of <data>/dicom/.
void registerImageFunctions(ZubServer& server);

} // namespace zub
