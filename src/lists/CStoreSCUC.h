#pragma once

#include <cstdint>
#include <string>

#include "core/streams/ExpandBuffer.h"
#include "net/DIMSESCU.h"

class CMovingDlg;
class ImageInfoList;
class SFDicomFile;

/// Sends the images of one study to a peer with C-STORE over one association: every whole
/// image as Implicit VR Little Endian, one message after the other, each answer starting the
/// next. Frame records of multi-frame images are skipped.
class CStoreSCUC : public DIMSESCU {
public:
    CStoreSCUC(LogWriter* logger, const CTagDic* dictionary, const std::string& callingAE,
               const std::string& calledAE, const std::string& host, int port);
    ~CStoreSCUC() override = default;

    std::string getStatusText() override;
    bool onAssociateAC(const std::uint8_t* body, std::size_t length) override;
    bool onMessage(std::uint8_t contextId, SFCommand* command, const ExpandBuffer* dataSet) override;

    /// Sends the next image, or releases the association after the last one; false stops the
    /// exchange.
    bool sendNext();

    /// Proposes one context per distinct SOP class of the images, Implicit VR Little Endian only.
    void addImageContexts();

    CMovingDlg* progressTarget = nullptr;
    ImageInfoList* images = nullptr;
    int currentIndex = -1;
    /// Patient ID padded with leading zeros to this many characters; 0 or less leaves it.
    int patientIdLength = 0;
    bool removeJapanese = false;

    const std::string& getDetailText() const { return m_detail; }

private:
    /// The data set of one image, edited for the destination and encoded into the buffer;
    /// false with the detail text set.
    bool encodeImage(SFDicomFile& file, const std::string& patientId);
    bool failLocally(unsigned messageId);

    ExpandBuffer m_buffer{false, 4096};
    std::string m_detail;
};
