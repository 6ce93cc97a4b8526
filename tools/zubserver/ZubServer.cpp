/*
 * Sets up the server and dispatches its requests. The constructor opens the database and fills two
 * tables of handlers; a request body is then parsed, its function looked up by name and, for the
 * SQL functions, its template looked up by file. Failures inside a template come back as an error
 * record with status 200, other handler failures as plain text with status 500.
 */
#include "ZubServer.h"

#include <exception>
#include <fstream>
#include <iterator>

#include "RecordStreamWriter.h"
#include "WhereClause.h"

namespace zub {

// The codec reads m_options after the move, which works because m_options is declared first.
ZubServer::ZubServer(ServerOptions options) : m_options(std::move(options)), m_codec(m_options.codePage) {
    if (m_options.dataFolder.empty())
        m_options.dataFolder.push_back('.');
    // Paths are built by plain concatenation, so the folder must end in a slash; an empty one
    // becomes "./".
    if (m_options.dataFolder.back() != '/')
        m_options.dataFolder += '/';
    const std::string path =
        m_options.database.empty() ? m_options.dataFolder + "zubserver.db" : m_options.database;
    m_database = std::make_unique<Database>(path);
    addFunction("sqlminus", [this](const FormRequest& request) { return runSqlTemplate(request); });
    // The server in common-database mode runs the same templates under this name.
    addFunction("sqlminus_common", [this](const FormRequest& request) { return runSqlTemplate(request); });
    // A name added twice keeps its last handler, so the order of these calls matters.
    registerBasicFunctions(*this);
    registerProfileFunctions(*this);
    registerStudyTemplates(*this);
    registerStudyWriteTemplates(*this);
    registerDatabaseTemplates(*this);
    registerCommonTemplates(*this);
    registerPatientTemplates(*this);
    registerWriteTemplates(*this);
    registerUserFunctions(*this);
    registerLogTemplates(*this);
    registerClientFileFunctions(*this);
    registerImagePathFunction(*this);
    registerImageFunctions(*this);
}

void ZubServer::addFunction(const std::string& name, Function function) {
    m_functions[name] = std::move(function);
}

void ZubServer::addTemplate(const std::string& file, Template sqlTemplate) {
    m_templates[file] = std::move(sqlTemplate);
}

Answer ZubServer::handle(const std::string& body) {
    // Held until the answer is ready, so handlers share the database without locks of their own. A
    // handler must not call handle, as the mutex is not recursive.
    std::lock_guard<std::mutex> guard(m_lock);
    const FormRequest request(body, m_codec);
    if (!request.valid())
        return {400, "text/plain", "bad request\n"};
    const auto it = m_functions.find(request.function());
    if (it == m_functions.end())
        return {404, "text/plain", "unknown function\n"};
    try {
        return it->second(request);
    } catch (const std::exception& e) {
        return {500, "text/plain", m_codec.fromUtf8(e.what()) + "\n"};
    }
}

Answer ZubServer::recordAnswer(const std::function<void(RecordStreamWriter&)>& fill) const {
    RecordStreamWriter writer(m_codec);
    try {
        fill(writer);
        return {200, "application/octet-stream", writer.bytes()};
    } catch (const std::exception& e) {
        // A fresh writer drops the records written before the failure.
        RecordStreamWriter failure(m_codec);
        failure.error(e.what());
        return {200, "application/octet-stream", failure.bytes()};
    }
}

Answer ZubServer::runSqlTemplate(const FormRequest& request) {
    // A test's fixed answer, read anew for every request so that the test can change it.
    if (!m_options.sqlAnswerFile.empty()) {
        std::ifstream in(m_options.sqlAnswerFile, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read the fixed answer " + m_options.sqlAnswerFile);
        return {200, "application/octet-stream",
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    }
    // Hooks run outside recordAnswer, so a hook that throws gives status 500, while an unknown
    // template gives an error record.
    for (const auto& hook : m_beforeTemplates)
        hook();
    return recordAnswer([&](RecordStreamWriter& writer) {
        const std::string file = request.get("file");
        const auto it = m_templates.find(file);
        if (it == m_templates.end())
            throw std::runtime_error("unknown template: " + file);
        it->second(request, writer);
    });
}

} // namespace zub
