#pragma once

#include <cstddef>
#include <string>

#include "net/DIMSESCU.h"

class SFDicomFile;

/// One C-FIND query over one association: adds the query level to the caller's identifier,
/// proposes the level's SOP class, sends the request and hands every pending answer, parsed, to
/// the level's subclass.
class CFindSCU : public DIMSESCU {
public:
    /// Query levels 0 patient, 1 study, 2 series, 3 image, 4 worklist.
    CFindSCU(LogWriter* logger, const CTagDic* dictionary, SFDicomFile* identifier, int queryLevel,
             const std::string& callingAE, const std::string& calledAE, const std::string& host, int port);
    ~CFindSCU() override = default;

    std::string getStatusText() override;
    bool onAssociateAC(const std::uint8_t* body, std::size_t length) override;
    bool onMessage(std::uint8_t contextId, SFCommand* command, const ExpandBuffer* dataSet) override;
    /// One answer; false stops the query.
    virtual bool onResult(SFDicomFile& answer) = 0;

    const std::string& getSOPClassUID() const { return m_sopClassUID; }
    int getQueryLevel() const { return m_queryLevel; }

protected:
    bool fail(int status, const std::string& text);
    bool readAnswer(SFDicomFile& answer, const ExpandBuffer& bytes, const std::string& syntax);
    /// Counts records an answer makes; past limit it logs why the query stops and returns false,
    /// so that a peer that answers without end cannot take all memory.
    bool takeRecords(std::size_t count, std::size_t limit, const char* kind);

    SFDicomFile* m_identifier;
    std::string m_sopClassUID;
    int m_queryLevel;
    std::size_t m_recordsTaken = 0;
};

/// The DICOM encoding (0, 1 or 2) of an accepted transfer syntax UID; Implicit VR Little Endian
/// for any other.
int encodingOfTransferSyntax(const std::string& uid);

/// Log text, status and false for the answers a service user cannot take.
std::string statusHex(unsigned value);
