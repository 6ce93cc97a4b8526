// The tooltip of an image's thumbnail.

#include "records/study/ImageInfo.h"

// Builds the tooltip as a number followed by the protocol name: series 3, frame 2 and protocol
// CHEST give "3-2 CHEST", while the series strip shows the instance number without a frame suffix.
std::string ImageInfo::getToolTipText(bool seriesStrip) const {
    std::string text;
    if (seriesStrip) {
        text = getAttribute(ImageAttribute::InstanceNumber);
    } else {
        text = getAttribute(ImageAttribute::SeriesNumber);
        if (getFrameNumber() > 0) {
            text += "-" + std::to_string(getFrameNumber());
        }
    }
    const std::string& protocol = getAttribute(ImageAttribute::ProtocolName);
    if (!protocol.empty()) {
        text += " " + protocol;
    }
    return text;
}
