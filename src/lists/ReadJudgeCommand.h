#pragma once

#include <vector>

class LogWriter;
class StudyCommandHost;
class StudyInfo;

/// The five reading-judgement commands: the selected studies get the command's state, and the
/// image-server studies among them are saved on their server through "SaveReadJudge.sql".
class ReadJudgeCommand {
public:
    ReadJudgeCommand(StudyCommandHost& host, LogWriter* log);

    /// The state a command sets (32918 not read 0, 32919 read 1, 32920 on hold 2, 32921
    /// normal 4, 32922 abnormal 3); -1 for another command.
    static int stateOf(int command);
    /// Judges the studies (in list order); true when at least one was sent, so the list shows
    /// the new states. A server that fails or refuses stops the command with message 2673, and
    /// that study's previous judgement is put back.
    bool run(int command, const std::vector<StudyInfo*>& studies);

private:
    /// Sends the study's judgement; false (after the message) when the server failed.
    bool send(StudyInfo& study, int state);

    StudyCommandHost& m_host;
    LogWriter* m_log;
};
