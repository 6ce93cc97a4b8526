#pragma once

#include <memory>
#include <string>

#include "net/CStoreSCU.h"

class ImageInfoList;
class MoveWork;
class SFDicomFile;

/// Sends the images of one study to a peer with C-STORE over one association: every whole
/// image as Implicit VR Little Endian, edited for the destination, with its pixel data decoded.
/// Frame records of multi-frame images are skipped.
class CStoreSCUC : public CStoreSCU {
public:
    using CStoreSCU::CStoreSCU;

    /// Proposes one context per distinct SOP class of the images, Implicit VR Little Endian only.
    void addImageContexts();

    MoveWork* progressTarget = nullptr;
    ImageInfoList* images = nullptr;
    int currentIndex = -1;
    /// Patient ID padded with leading zeros to this many characters; 0 or less leaves it.
    int patientIdLength = 0;
    bool removeJapanese = false;

protected:
    bool nextInstance(Instance& instance) override;
    bool encodeDataSet(ExpandBuffer& dataSet) override;
    bool onSent() override;

private:
    /// The data set of the current image, edited for the destination and encoded into the
    /// buffer; false with the detail text set.
    bool encodeImage(SFDicomFile& file, const std::string& patientId, ExpandBuffer& dataSet);
};
