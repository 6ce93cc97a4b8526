#pragma once

#include <memory>
#include <string>
#include <utility>

#include "net/CStoreSCU.h"
#include "transfer/ServiceProgress.h"

class ImageInfoList;
class SFDicomFile;

/// Sends the images of one study to a peer with C-STORE over one association: every whole
/// image as Implicit VR Little Endian, edited for the destination, with its pixel data decoded.
/// Frame records of multi-frame images are skipped.
class CStoreSCUC : public CStoreSCU {
public:
    using CStoreSCU::CStoreSCU;

    /// The images to send, in list order (not owned; they outlive the association).
    void setImages(ImageInfoList& images) { m_images = &images; }
    /// The patient ID padded with leading zeros to that many characters (0 or less leaves it),
    /// and Japanese text taken out, as the destination wants.
    void setEdits(int patientIdLength, bool removeJapanese) {
        m_patientIdLength = patientIdLength;
        m_removeJapanese = removeJapanese;
    }
    /// Told after each image sent (its index of the list's size); its cancel flag stops the
    /// association after the image.
    void setProgress(ServiceProgress progress) { m_progress = std::move(progress); }
    /// Proposes one context per distinct SOP class of the images, Implicit VR Little Endian only.
    void addImageContexts();

protected:
    bool nextInstance(Instance& instance) override;
    bool encodeDataSet(ExpandBuffer& dataSet) override;
    bool onSent() override;

private:
    /// The data set of the current image, edited for the destination and encoded into the
    /// buffer; false with the detail text set.
    bool encodeImage(SFDicomFile& file, const std::string& patientId, ExpandBuffer& dataSet);

    ImageInfoList* m_images = nullptr;
    int m_currentIndex = -1;
    int m_patientIdLength = 0;
    bool m_removeJapanese = false;
    ServiceProgress m_progress;
};
