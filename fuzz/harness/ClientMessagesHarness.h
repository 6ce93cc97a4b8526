#pragma once

// The checks the texts other programs hand the running client go through, without a window:
// the client's command line, the viewer's line another program sends, the search request
// text, the record of a search by study UID or accession number and the record of a study row
// refresh. The input is all five at once; its first bytes also choose the patient ID's length
// (byte 0) and the days a requested date widens by (bytes 1 and 2, 3 and 4). Every argument and value must
// come out of the bytes given; a record's slots stay inside their bounds, a request's items and the patient
// ID fitted to its length come out of the text, a widened date spans the days asked, a study UID searched for
// is digits and dots, and each quote of a searched value is doubled in the conditions made from it.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/TextUtil.h"
#include "mainframe/CivilDay.h"
#include "mainframe/RequestText.h"
#include "mainframe/UidSearchRecord.h"
#include "platform/ipc/Window.h"
#include "platform/os/CommandLine.h"
#include "shell/CommandLineOptions.h"

namespace fuzzharness {

constexpr std::size_t kClientUidLength = 64;
constexpr std::size_t kClientAccessionLength = 129;

inline bool comesFrom(std::string_view text, const std::string& value) {
    return text.find(value) != std::string_view::npos;
}

inline int checkCommandLine(const std::string& line) {
    // The program reads the line as a C string: its end is the first NUL.
    const std::string_view text(line.c_str());
    std::vector<std::string> args;
    util::parseCommandLine(args, line.c_str());
    std::size_t bytes = 0;
    for (const std::string& argument : args) {
        bytes += argument.size();
        if (!comesFrom(text, argument))
            return 1;
    }
    if (bytes > text.size())
        return 2;
    const CommandLineOptions options = CommandLineOptions::read(line);
    for (const std::string* value :
         {&options.keyboardCommand, &options.viewerCommand, &options.wakeKey, &options.pathKey,
          &options.launchKey, &options.studyUid, &options.seriesUid, &options.sopUid,
          &options.accessionNumber, &options.sOption, &options.uidListFile, &options.mediaPath,
          &options.fatReportKey}) {
        if (!comesFrom(text, *value))
            return 3;
    }
    for (const auto* files : {&options.viewerFiles, &options.patientXmlFiles, &options.signalNames}) {
        for (const std::string& file : *files) {
            if (!comesFrom(text, file))
                return 3;
        }
    }
    for (const std::string& file : options.viewerFiles) {
        if (file.empty() || file.front() == '/')
            return 4;
    }
    return 0;
}

/// The viewer's line: the program's quoted path, then the text sent. The text never changes the
/// program started, and no argument is longer than the line.
inline int checkViewerLine(const std::string& bytes) {
    const std::string program = "/opt/ky/bin/KyImage";
    const std::string line = "\"" + program + "\" " + std::string(bytes.c_str());
    const std::vector<std::string> args = platform::splitCommandLine(line);
    if (args.empty() || args.front() != program)
        return 5;
    std::size_t bytesOfArgs = 0;
    for (const std::string& argument : args)
        bytesOfArgs += argument.size();
    return bytesOfArgs <= line.size() ? 0 : 6;
}

/// The value a condition quotes, each doubled quote made one again; false when a quote stands
/// alone or the condition is not prefix, quote, value, quote.
inline bool quotedValue(const std::string& condition, const std::string& prefix, std::string& value) {
    if (condition.compare(0, prefix.size(), prefix) != 0 || condition.size() < prefix.size() + 2 ||
        condition[prefix.size()] != '\'' || condition.back() != '\'')
        return false;
    value.clear();
    for (std::size_t at = prefix.size() + 1; at + 1 < condition.size(); ++at) {
        if (condition[at] == '\'' && (at + 2 >= condition.size() || condition[++at] != '\''))
            return false;
        value += condition[at];
    }
    return true;
}

inline int checkUidSearch(const std::string& bytes) {
    const platform::ipc::CopyData data{0, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
    const UidSearchRecord record = UidSearchRecord::read(data);
    for (const std::string* slot : {&record.studyUid, &record.seriesUid, &record.sopUid}) {
        if (slot->size() > kClientUidLength + 1 || slot->find('\0') != std::string::npos)
            return 10;
    }
    if (record.accession.size() > kClientAccessionLength || record.viewerText.size() > bytes.size() ||
        !comesFrom(bytes, record.viewerText))
        return 11;
    if (!record.searchable())
        return 0;
    const std::string& key = record.byUid() ? record.studyUid : record.accession;
    if (record.byUid() && key.find_first_not_of("0123456789.") != std::string::npos)
        return 12;
    std::string local;
    std::string server;
    const bool quoted =
        record.byUid() ? quotedValue(record.localWhere(), "Study_Instance_UID=", local) &&
                             quotedValue(record.serverWhere(), " AND StudyInfo.Study_Instance_UID=", server)
                       : quotedValue(record.localWhere(), "Accession_Number=", local) &&
                             quotedValue(record.serverWhere(), " AND BaseInfo.Accession_Number=", server);
    return quoted && local == key && server == key ? 0 : 13;
}

inline int checkStudyRefresh(const std::string& bytes) {
    const platform::ipc::CopyData data{0, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
    const std::string uid = refreshedStudyUid(data);
    return uid.size() <= kClientUidLength && uid.find('\0') == std::string::npos && comesFrom(bytes, uid)
               ? 0
               : 20;
}

constexpr std::size_t kClientDateLength = 8;
constexpr std::size_t kClientPidLengths = 16;

inline std::size_t clientCharacterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

inline int byteAt(const std::string& bytes, std::size_t at) {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

inline int checkFittedId(const std::string& value, std::size_t length) {
    const std::string fitted = request_text::fitToLength(value, length);
    if (clientCharacterCount(value) < length)
        return fitted == std::string(length - clientCharacterCount(value), '0') + value ? 0 : 31;
    const bool suffix = fitted.size() <= value.size() &&
                        value.compare(value.size() - fitted.size(), fitted.size(), fitted) == 0;
    return suffix && clientCharacterCount(fitted) == length ? 0 : 32;
}

inline int checkWidenedDate(const std::string& value, int minus, int plus) {
    namespace chrono = std::chrono;
    if (request_text::withSlashes(value).size() != kClientDateLength + 2)
        return 33;
    const auto days = request_text::widenedDays(value, minus, plus);
    const chrono::year_month_day date = civil::fromNumber(civil::numberOfText(value));
    if (days.has_value() != date.ok())
        return 34;
    if (!days)
        return 0;
    const chrono::sys_days day{date};
    if (chrono::sys_days{days->first} != day - chrono::days{minus} ||
        chrono::sys_days{days->second} != day + chrono::days{plus})
        return 35;
    return 0;
}

inline int checkRequestText(const std::string& bytes) {
    const std::string text(bytes.c_str());
    const std::size_t pidLength = static_cast<std::size_t>(byteAt(bytes, 0)) % kClientPidLengths + 1;
    const int minus = byteAt(bytes, 1) << 8 | byteAt(bytes, 2);
    const int plus = byteAt(bytes, 3) << 8 | byteAt(bytes, 4);
    for (const request_text::Item& item : request_text::items(text)) {
        if (item.key.find_first_of(",|") != std::string::npos || item.value.find(',') != std::string::npos ||
            !comesFrom(text, item.key + "|" + item.value))
            return 30;
        if (const int failed = checkFittedId(item.value, pidLength))
            return failed;
        if (item.value.size() == kClientDateLength) {
            if (const int failed = checkWidenedDate(item.value, minus, plus))
                return failed;
        }
    }
    return checkFittedId(text, pidLength);
}

/// 0 when every check held, else the number of the one that failed.
inline int runClientMessagesInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (const int failed = checkCommandLine(bytes))
        return failed;
    if (const int failed = checkViewerLine(bytes))
        return failed;
    if (const int failed = checkRequestText(bytes))
        return failed;
    if (const int failed = checkUidSearch(bytes))
        return failed;
    return checkStudyRefresh(bytes);
}

} // namespace fuzzharness
