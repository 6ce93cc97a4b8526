// The built-in transfer syntax and SOP class tables.
#include "dicom/SOPClassInfo.h"
#include "dicom/SyntaxInfo.h"

namespace {

struct BuiltInSyntax {
    const char* uid;
    bool supported;
    int encoding;
    int compression;
    const char* name;
    /// The syntax a file is given when only its encoding and compression kind are known.
    bool preferred = false;
};

struct BuiltInSOPClass {
    const char* uid;
    const char* name;
    int kind;
};

const BuiltInSyntax kBuiltInSyntaxes[] = {
    {"1.2.840.10008.1.2", true, 0, 0, "Implicit RAW", true},
    {"1.2.840.10008.1.2.1", true, 1, 0, "Explicit RAW", true},
    {"1.2.840.10008.1.2.1.99", false, 1, 0, "Deflated Explicit VR Little Endian"},
    {"1.2.840.10008.1.2.2", true, 2, 0, "Explicit(big endian) RAW", true},
    {"1.2.840.10008.1.2.4.50", true, 1, 1, "JPEG 1 baseline", true},
    {"1.2.840.10008.1.2.4.51", true, 1, 2, "JPEG 2 (8-bit), 4 (12-bit) extended", true},
    {"1.2.840.10008.1.2.4.52", false, 1, 2, "JPEG 3 (8-bit), 5 (12-bit) extended"},
    {"1.2.840.10008.1.2.4.53", false, 1, 2,
     "JPEG 6 (8-bit), 8 (12-bit) spectral selection, non-hierarchical"},
    {"1.2.840.10008.1.2.4.54", false, 1, 2,
     "JPEG 7 (8-bit), 9 (12-bit) spectral selection, non-hierarchical"},
    {"1.2.840.10008.1.2.4.55", false, 1, 2,
     "JPEG 10 (8-bit), 12 (12-bit) full progression, non-hierarchical"},
    {"1.2.840.10008.1.2.4.56", false, 1, 2,
     "JPEG 11 (8-bit), 13 (12-bit) full progression, non-hierarchical"},
    {"1.2.840.10008.1.2.4.57", false, 1, 3, "JPEG 14 lossless, non-hierarchical"},
    {"1.2.840.10008.1.2.4.58", false, 1, 3, "JPEG 15 lossless, non-hierarchical"},
    {"1.2.840.10008.1.2.4.59", false, 1, 4, "JPEG 16 (8-bit), 18 (12-bit) extended, hierarchical"},
    {"1.2.840.10008.1.2.4.60", false, 1, 4, "JPEG 17 (8-bit), 19 (12-bit) extended, hierarchical"},
    {"1.2.840.10008.1.2.4.61", false, 1, 4, "JPEG 20 (8-bit), 22 (12-bit) spectral selection, hierarchical"},
    {"1.2.840.10008.1.2.4.62", false, 1, 4, "JPEG 21 (8-bit), 23 (12-bit) spectral selection, hierarchical"},
    {"1.2.840.10008.1.2.4.63", false, 1, 4, "JPEG 24 (8-bit), 26 (12-bit) full progression, hierarchical"},
    {"1.2.840.10008.1.2.4.64", false, 1, 4, "JPEG 25 (8-bit), 27 (12-bit) full progression, hierarchical"},
    {"1.2.840.10008.1.2.4.65", false, 1, 3, "JPEG 28 lossless, hierarchical"},
    {"1.2.840.10008.1.2.4.66", false, 1, 3, "JPEG 29 lossless, hierarchical"},
    {"1.2.840.10008.1.2.4.70", true, 1, 3,
     "JPEG 14 (Selection Value 1) lossless, hierarchical, first-order prediction", true},
    {"1.2.840.10008.1.2.4.80", true, 1, 5, "JPEG-LS Lossless Image Compression"},
    {"1.2.840.10008.1.2.4.81", true, 1, 5, "JPEG-LS Lossy (Near-Lossless) Image Compression"},
    {"1.2.840.10008.1.2.4.90", true, 1, 6, "JPEG 2000 Image Compression (Lossless Only)"},
    {"1.2.840.10008.1.2.4.91", true, 1, 6, "JPEG 2000 Image Compression", true},
    {"1.2.840.10008.1.2.4.100", false, 1, 7, "MPEG2 Main Profile @ Main Level", true},
    {"1.2.840.10008.1.2.5", true, 1, 8, "RLE Lossless", true},
};

const BuiltInSOPClass kBuiltInSOPClasses[] = {
    {"1.2.840.10008.5.1.4.1.1.1", "Computed Radiography Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.1.1", "Digital X-Ray Image Storage - For Presentation", 0},
    {"1.2.840.10008.5.1.4.1.1.1.1.1", "Digital X-Ray Image Storage - For Processing", 0},
    {"1.2.840.10008.5.1.4.1.1.1.2", "Digital Mammography Image Storage - For Presentation", 0},
    {"1.2.840.10008.5.1.4.1.1.1.2.1", "Digital Mammography Image Storage - For Processing", 0},
    {"1.2.840.10008.5.1.4.1.1.1.3", "Digital Intra-oral X-Ray Image Storage - For Presentation", 0},
    {"1.2.840.10008.5.1.4.1.1.1.3.1", "Digital Intra-oral X-Ray Image Storage - For Processing", 0},
    {"1.2.840.10008.5.1.4.1.1.2", "CT Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.2.1", "Enhanced CT Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.4", "MR Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.4.1", "Enhanced MR Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.4.3", "Enhanced MR Color Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.6.1", "Ultrasound Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.3.1", "Ultrasound Multi-frame Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.6.2", "Enhanced US Volume Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.7", "Secondary Capture Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.7.1", "Multi-frame Single Bit Secondary Capture Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.7.2", "Multi-frame Grayscale Byte Secondary Capture Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.7.3", "Multi-frame Grayscale Word Secondary Capture Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.7.4", "Multi-frame True Color Secondary Capture Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.12.1", "X-Ray Angiographic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.12.1.1", "Enhanced XA Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.12.2", "X-Ray Radiofluoroscopic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.12.2.1", "Enhanced XRF Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.13.1.1", "X-Ray 3D Angiographic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.13.1.2", "X-Ray 3D Craniofacial Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.13.1.3", "Breast Tomosynthesis Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.20", "Nuclear Medicine Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.1", "VL Endoscopic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.1.1", "Endoscopic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.2", "VL Microscopic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.2.1", "Video Microscopic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.3", "VL Slide-Coordinates Microscopic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.4", "Microscopic Image VL Photographic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.4.1", "Video Photographic Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.5.1", "Ophthalmic Photography 8 Bit Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.5.2", "Ophthalmic Photography 16 Bit Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.77.1.5.4", "Ophthalmic Tomography Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.128", "Positron Emission Tomography Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.130", "Enhanced PET Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.4.2", "MR Spectroscopy Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.9.1.1", "12-lead ECG Waveform Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.9.1.2", "General ECG Waveform Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.9.1.3", "Ambulatory ECG Waveform Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.9.2.1", "Hemodynamic Waveform Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.9.3.1", "Cardiac Electrophysiology Waveform Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.9.4.1", "Basic Voice Audio Waveform Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.9.4.2", "General Audio Waveform Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.9.5.1", "Arterial Pulse Waveform Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.9.6.1", "Respiratory Waveform Storage", 1},
    {"1.2.840.10008.5.1.4.1.1.11.1", "Grayscale Softcopy Presentation State Storage", 2},
    {"1.2.840.10008.5.1.4.1.1.11.2", "Color Softcopy Presentation State Storage", 2},
    {"1.2.840.10008.5.1.4.1.1.11.3", "Pseudo-Color Softcopy Presentation State Storage", 2},
    {"1.2.840.10008.5.1.4.1.1.11.4", "Blending Softcopy Presentation State Storage", 2},
    {"1.2.840.10008.5.1.4.1.1.11.5", "XA/XRF Grayscale Softcopy Presentation State Storage", 2},
    {"1.2.840.10008.5.1.4.1.1.131", "Basic Structured Display Storage", 2},
    {"1.2.840.10008.5.1.4.1.1.78.1", "Lensometry Measurements Storage", 3},
    {"1.2.840.10008.5.1.4.1.1.78.2", "Autorefraction Measurements Storage", 3},
    {"1.2.840.10008.5.1.4.1.1.78.3", "Keratometry Measurements Storage", 3},
    {"1.2.840.10008.5.1.4.1.1.78.4", "Subjective Refraction Measurements Storage", 3},
    {"1.2.840.10008.5.1.4.1.1.78.5", "Visual Acuity Measurements Storage", 3},
    {"1.2.840.10008.5.1.4.1.1.88.11", "Basic Text SR", 4},
    {"1.2.840.10008.5.1.4.1.1.88.22", "Enhanced SR", 4},
    {"1.2.840.10008.5.1.4.1.1.88.33", "Comprehensive SR", 4},
    {"1.2.840.10008.5.1.4.1.1.88.50", "Mammography CAD SR", 4},
    {"1.2.840.10008.5.1.4.1.1.88.65", "Chest CAD SR", 4},
    {"1.2.840.10008.5.1.4.1.1.88.67", "X-Ray Radiation Dose SR", 4},
    {"1.2.840.10008.5.1.4.1.1.88.69", "Colon CAD SR", 4},
    {"1.2.840.10008.5.1.4.1.1.88.68", "Radiopharmaceutical Radiation Dose SR Storage", 4},
    {"1.2.840.10008.5.1.4.1.1.88.59", "Key Object Selection", 5},
    {"1.2.840.10008.5.1.4.1.1.88.40", "Procedure Log", 6},
    {"1.2.840.10008.5.1.4.1.1.104.1", "Encapsulated PDF Storage", 7},
    {"1.2.840.10008.5.1.4.1.1.481.1", "RT Image Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.481.2", "RT Dose Storage", 0},
    {"1.2.840.10008.5.1.4.1.1.481.3", "RT Structure Set Storage", 8},
    {"1.2.840.10008.5.1.4.1.1.481.4", "RT Beams Treatment Record Storage", 8},
    {"1.2.840.10008.5.1.4.1.1.481.5", "RT Plan Storage", 8},
    {"1.2.840.10008.5.1.4.1.1.481.6", "RT Brachy Treatment Record Storage", 8},
    {"1.2.840.10008.5.1.4.1.1.481.7", "RT Treatment Summary Record Storage", 8},
    {"1.2.840.10008.5.1.4.1.1.481.8", "RT Ion Plan Storage", 8},
    {"1.2.840.10008.5.1.4.1.1.481.9", "RT Ion Beams Treatment Record Storage", 8},
    {"1.2.840.10008.5.1.4.1.1.66", "Raw Data Storage", 11},
};

const char* const kCT = "1.2.840.10008.5.1.4.1.1.2";
const char* const kMR = "1.2.840.10008.5.1.4.1.1.4";
const char* const kPET = "1.2.840.10008.5.1.4.1.1.128";

} // namespace

void fillBuiltInSyntaxes(SyntaxTable& table) {
    for (const auto& s : kBuiltInSyntaxes) {
        auto info = std::make_unique<SyntaxInfo>();
        info->supported = s.supported;
        info->encoding = s.encoding;
        info->compression = s.compression;
        info->name = s.name;
        table[s.uid] = std::move(info);
    }
}

std::string preferredSyntaxUID(int encoding, int compression) {
    for (const auto& s : kBuiltInSyntaxes) {
        if (s.preferred && s.encoding == encoding && s.compression == compression) {
            return s.uid;
        }
    }
    return {};
}

void fillBuiltInSOPClasses(ModuleSupportInfo& table) {
    for (const auto& c : kBuiltInSOPClasses) {
        table[c.uid] = std::make_unique<SOPClassInfo>(c.name, c.kind);
    }
    // Scan Options and Slice Thickness (and Echo Time for MR) must be present, even empty.
    for (const char* uid : {kCT, kMR, kPET}) {
        SOPClassInfo& rules = *table[uid];
        if (uid != kPET) {
            rules.push_back(std::make_unique<TagSupportInfo>(0x0018, 0x0022, 1));
        }
        rules.push_back(std::make_unique<TagSupportInfo>(0x0018, 0x0050, 1));
        if (uid == kMR) {
            rules.push_back(std::make_unique<TagSupportInfo>(0x0018, 0x0081, 1));
        }
    }
}
