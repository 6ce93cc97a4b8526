/*
 * Carries one C-FIND exchange from the proposal to the last answer. The constructor prepares the
 * identifier and the presentation contexts, onAssociateAC sends the request once the peer has
 * accepted, and onMessage then runs for each response until a final status, an error or a refusal
 * by the subclass. A handler that returns false after fail has already stored the status and text
 * that explain the end. The transfer syntax accepted for the context governs both how the
 * identifier is written and how answers are parsed.
 */
#include "net/CFindSCU.h"

#include <cstdio>
#include <memory>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/streams/MemZubStream.h"
#include "dicom/ReadContext.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "server/AnswerBounds.h"

namespace {

struct Level {
    const char* sopClass;
    const char* name; ///< null: no Query/Retrieve Level
};

// Indexed by query level, so the rows must stay in the order 0 patient to 4 worklist.
constexpr Level kLevels[] = {
    {uids::kPatientRootQueryRetrieveInformationModelFind, "PATIENT"},
    {uids::kStudyRootQueryRetrieveInformationModelFind, "STUDY"},
    {uids::kStudyRootQueryRetrieveInformationModelFind, "SERIES"},
    {uids::kStudyRootQueryRetrieveInformationModelFind, "IMAGE"},
    {uids::kModalityWorklistInformationModelFind, nullptr},
};

constexpr const char* kTransferSyntaxes[] = {uids::kImplicitVRLittleEndian, uids::kExplicitVRLittleEndian,
                                             uids::kExplicitVRBigEndian};

} // namespace

int encodingOfTransferSyntax(const std::string& uid) {
    if (uid == uids::kExplicitVRLittleEndian)
        return kExplicitLittle;
    if (uid == uids::kExplicitVRBigEndian)
        return kExplicitBig;
    return kImplicitLittle;
}

std::string statusHex(unsigned value) {
    // The mask leaves at most four digits, so the text fits the buffer: 0x12 gives 0012 and
    // 0x1A700 gives A700.
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

CFindSCU::CFindSCU(LogWriter* logger, const CTagDic* dictionary, SFDicomFile* identifier, int queryLevel,
                   const std::string& callingAE, const std::string& calledAE, const std::string& host,
                   int port)
    : DIMSESCU(logger, dictionary, callingAE, calledAE, host, port), m_identifier(identifier),
      m_queryLevel(queryLevel >= 0 && queryLevel <= 4 ? queryLevel : 1) {
    // A level outside 0 to 4 has become 1 by now, so the index is in range and the query runs at
    // study level.
    const Level& level = kLevels[m_queryLevel];
    m_sopClassUID = level.sopClass;
    // This changes the caller's own identifier, not a copy; a worklist query has no level name and
    // leaves it as it was.
    if (level.name && m_identifier)
        m_identifier->setString(tags::kQueryRetrieveLevel, level.name);
    for (const char* syntax : kTransferSyntaxes)
        m_contexts.add(m_sopClassUID, syntax);
}

std::string CFindSCU::getStatusText() {
    if (getStatus() == kDimseRequesting)
        return util::getMessage(msg::kSearching);
    if (getStatus() == kDimseFailureStatus)
        return util::getMessage(msg::kCannotSearched);
    return DIMSE::getStatusText();
}

bool CFindSCU::fail(int status, const std::string& text) {
    if (m_logger)
        m_logger->write(LOG_ERROR, text);
    setStatus(status, text);
    return false;
}

bool CFindSCU::takeRecords(std::size_t count, std::size_t limit, const char* kind) {
    // Comparing with limit - count avoids an addition that could overflow, and the first test
    // keeps the subtraction from wrapping. With limit 100 and 95 taken, 5 more pass and make 100;
    // another 1 fails because 100 is above 99. A refused count is not added.
    if (count <= limit && m_recordsTaken <= limit - count) {
        m_recordsTaken += count;
        return true;
    }
    if (m_logger)
        m_logger->write(LOG_ERROR, answer_bounds::recordsPassed(limit, kind));
    return false;
}

bool CFindSCU::onAssociateAC(const std::uint8_t* body, std::size_t length) {
    if (!DIMSESCU::onAssociateAC(body, length))
        return false;
    setStatus(kDimseRequesting, std::string());
    Context* context = m_contexts.find(m_sopClassUID);
    // A context the answer did not accept cannot carry the request; the run then aborts.
    if (!context || context->result != 0)
        return fail(kDimseBadResponse, "Failed to send C-FIND request\nInvalid context");
    SFCommand command;
    command.setString(tags::kAffectedSOPClassUID, context->abstractSyntax);
    command.setUShort(tags::kCommandField, kCFindRequest);
    command.setUShort(tags::kMessageID, m_messageId);
    command.setUShort(tags::kPriority, 0);
    command.setUShort(tags::kCommandDataSetType, kDataSetPresent);
    ExpandBuffer identifier(false, 4096);
    if (m_identifier)
        m_identifier->writeDataSet(identifier, encodingOfTransferSyntax(context->acceptedTransferSyntax));
    if (sendMessage(context->id, &command, &identifier))
        return true;
    if (m_logger)
        m_logger->write(LOG_ERROR, "Failed to send C-FIND request");
    return false;
}

// An answer is a bare data set, often shorter than a file's 128-byte preamble, which the file
// reader requires: it is parsed as a data set in the accepted transfer syntax.
bool CFindSCU::readAnswer(SFDicomFile& answer, const ExpandBuffer& bytes, const std::string& syntax) {
    answer.setTransferSyntaxUID(syntax.empty() ? uids::kImplicitVRLittleEndian : syntax);
    const int encoding = encodingOfTransferSyntax(syntax);
    MemZubStream stream(encoding == kExplicitBig);
    stream.attach(bytes.getData(), bytes.size());
    ReadContext context;
    context.dictionary = m_dictionary;
    context.encoding = encoding;
    context.log = m_logger;
    // An exception from the parser becomes false, so that onMessage ends the query with a bad-data
    // status instead of passing the exception on.
    try {
        if (!answer.parse(stream, context, bytes.size()))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    answer.createCharsetControl();
    return true;
}

bool CFindSCU::onMessage(std::uint8_t contextId, SFCommand* command, const ExpandBuffer* dataSet) {
    if (!command)
        return false;
    const unsigned field = command->getUShort(tags::kCommandField);
    if (field != kCFindResponse)
        return fail(kDimseBadResponse, "Invalid C-FIND respnce\ncommand[0000,0100]=" + statusHex(field));
    const unsigned status = command->getUShort(tags::kStatus);
    // Status 0 is the peer's final response: no more matches follow, so the association is
    // released.
    if (status == 0x0000)
        return release();
    // FF00 and FF01 are the pending statuses, each bringing one match. Any other status ends the
    // query: A700 without an error comment is reported as "A700:(no reson)".
    if (status != 0xFF00 && status != 0xFF01) {
        std::string comment = command->getTrimmedString(tags::kErrorComment);
        if (comment.empty())
            comment = "(no reson)";
        return fail(kDimseFailureStatus, "Invalid C-FIND responce\n" + statusHex(status) + ":" + comment);
    }
    if (!dataSet)
        return fail(kDimseBadData, "Invalid C-FIND responce\nno data results");
    // The answer is decoded by the context it arrived on, so an id that was not proposed leaves no
    // syntax to parse it with.
    const Context* context = m_contexts.findById(contextId);
    if (!context)
        return fail(kDimseBadResponse,
                    "Invalid C-FIND responce\nInvalid context : " + std::to_string(contextId));
    auto answer = std::make_unique<SFDicomFile>(m_dictionary);
    if (!readAnswer(*answer, *dataSet, context->acceptedTransferSyntax))
        return fail(kDimseBadData, "Invalid C-FIND responce\nFailed to open responce data.");
    if (onResult(*answer))
        return true;
    // A refusal by the subclass, such as a reached record limit, counts as stopped and not as a
    // failure of the peer.
    setStatus(kDimseStopped, std::string());
    return false;
}
