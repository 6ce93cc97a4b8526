/*
 * Applies one judgement command to a list of studies, changing each study first and then saving it
 * to its server. run() keeps a snapshot of the study at hand, and send() turns a refusal or an
 * exception into false after logging it and showing a message. On false, run() restores that
 * snapshot and stops, so later studies stay untouched while those already sent keep their new
 * state.
 */
#include "lists/ReadJudgeCommand.h"

#include <stdexcept>
#include <string>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/TextUtil.h"
#include "lists/StudyCommandHost.h"
#include "lists/StudyViewRules.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"
#include "shell/CommandIds.h"

namespace {

/// A template value: quotes doubled for the server's SQL text, then encoded for the request.
std::string templateValue(const std::string& text) {
    // Quotes are doubled first, while they are still plain characters: O'Neil becomes O''Neil, and
    // only then is the text encoded.
    return util::urlEncode(escapeSQLQuotes(text));
}

/// A study's judgement as it was before the command, to be put back when its server fails.
struct Judgement {
    explicit Judgement(const StudyInfo& study)
        : state(study.getReadJudgement()), text(study.getValue(StudyColumn::ReadJudge)),
          description(study.getValue(StudyColumn::ReadDescription)),
          user(study.getValue(StudyColumn::ReadUser)) {}
    void restore(StudyInfo& study) const {
        study.setReadJudgement(state);
        study.setValue(StudyColumn::ReadJudge, text);
        study.setValue(StudyColumn::ReadDescription, description);
        study.setValue(StudyColumn::ReadUser, user);
    }
    int state;
    std::string text;
    std::string description;
    std::string user;
};

} // namespace

ReadJudgeCommand::ReadJudgeCommand(StudyCommandHost& host, LogWriter* log) : m_host(host), m_log(log) {}

int ReadJudgeCommand::stateOf(int command) {
    return cmd::readJudgeState(command);
}

bool ReadJudgeCommand::run(int command, const std::vector<StudyInfo*>& studies) {
    const int state = stateOf(command);
    if (state < 0) {
        return false;
    }
    bool sent = false;
    for (StudyInfo* study : studies) {
        // Must be taken before setReadJudge(), which changes the study.
        const Judgement previous(*study);
        // setReadJudge() is evaluated first, so a study from another source is judged too,
        // although nothing is sent for it.
        if (!study->setReadJudge(state) || study->getSourceKind() != kSourceImageServer) {
            continue;
        }
        // State 0 (not read) records no reader here. For the other states the name must be set
        // before send(), which reads it from the study.
        if (state != 0) {
            study->setValue(StudyColumn::ReadUser, m_host.loginUserName());
        }
        // Unlike after a failed send, the new judgement stays on the study and the loop goes on.
        // The study does not count as sent.
        if (study->getRequester() == nullptr) {
            if (m_log != nullptr) {
                m_log->writeFormat(LOG_WARNING, "Study %s has no image server; its judgement is not saved",
                                   study->getValue(StudyColumn::StudyIuid).c_str());
            }
            continue;
        }
        if (!send(*study, state)) {
            previous.restore(*study);
            return false;
        }
        sent = true;
    }
    return sent;
}

bool ReadJudgeCommand::send(StudyInfo& study, int state) {
    const std::string params =
        "file=SaveReadJudge.sql&exam=" + templateValue(study.getValue(StudyColumn::ExamId).str()) +
        "&judge=" + std::to_string(state) +
        "&desc=" + templateValue(study.getValue(StudyColumn::ReadDescription).str()) +
        "&user=" + templateValue(study.getValue(StudyColumn::ReadUser).str());
    // Empty means success from here on, which is why an exception without a text is given one
    // below.
    std::string failure;
    try {
        ExecSQLHandler handler;
        study.getRequester()->request("sqlminus", params, handler);
        // The server's refusal is a failure as much as a broken connection.
        failure = handler.getErrorText();
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) {
            failure = "unknown error";
        }
    }
    if (failure.empty()) {
        return true;
    }
    if (m_log != nullptr) {
        m_log->writeFormat(LOG_ERROR, "Saving the judgement of study %s failed: %s",
                           study.getValue(StudyColumn::StudyIuid).c_str(), failure.c_str());
    }
    platform::messageBox(studyview::twoLines(util::getMessage(msg::kUpdateFailed), failure), {},
                         platform::kMbOk | platform::kMbIconWarning);
    return false;
}
