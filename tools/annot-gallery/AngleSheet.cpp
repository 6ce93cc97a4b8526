// The angle and index kinds on a sheet, angles.png: every kind read from its stored section
// onto an image record of 1000 × 1000 pixels and drawn as a finished object, in three rows:
// the image upright, turned by 90 degrees, and mirrored. Each cell shows the record at a
// quarter of its size.
#include <string>
#include <vector>

#include "KindSheet.h"
#include "annot/AnnotationSets.h"
#include "annotclin/AngleKinds.h"

namespace {

/// One section of each kind, in image pixels of the 1000 × 1000 record.
const std::vector<std::string>& kindSections() {
    static const std::vector<std::string> sections = {
        "TYPE=cratio\nCRATIO_TYPE=0\nCENTER_START=500,150\nCENTER_END=500,850\nHLEFT_START=300,150\n"
        "HLEFT_END=300,850\nHRIGHT_START=700,150\nHRIGHT_END=700,850\nBLEFT_START=120,290\n"
        "BLEFT_END=120,990\nBRIGHT_START=880,290\nBRIGHT_END=880,990\n",
        "TYPE=cratio\nCRATIO_TYPE=1\nCENTER_START=470,100\nCENTER_END=530,900\nHLEFT_START=320,100\n"
        "HLEFT_END=380,900\nHRIGHT_START=680,100\nHRIGHT_END=740,900\nBLEFT_START=120,150\n"
        "BLEFT_END=180,950\nBRIGHT_START=860,150\nBRIGHT_END=920,950\n",
        "TYPE=cratio\nCRATIO_TYPE=2\nCENTER_START=500,0\nCENTER_END=500,1000\nHLEFT_START=320,0\n"
        "HLEFT_END=320,1000\nHRIGHT_START=700,20\nHRIGHT_END=700,1020\nBLEFT_START=120,150\n"
        "BLEFT_END=120,1150\nBRIGHT_START=880,130\nBRIGHT_END=880,1130\n",
        "TYPE=cratio\nCRATIO_TYPE=3\nCENTER_START=500,0\nCENTER_END=500,1000\nHLEFT_START=320,0\n"
        "HLEFT_END=320,1000\nHRIGHT_START=700,20\nHRIGHT_END=700,1020\nBLEFT_START=120,150\n"
        "BLEFT_END=120,1150\nBRIGHT_START=880,130\nBRIGHT_END=880,1130\n",
        "TYPE=evans_idx\nCENTER_START=500,0\nCENTER_END=500,1000\nILEFT_START=380,-100\nILEFT_END=380,900\n"
        "IRIGHT_START=620,-100\nIRIGHT_END=620,900\nOLEFT_START=180,-60\nOLEFT_END=180,940\n"
        "ORIGHT_START=820,-60\nORIGHT_END=820,940\n",
        "TYPE=angle_2line\nSTART1=150,700\nEND1=850,700\nSTART2=300,850\nEND2=700,250\n",
        "TYPE=angle_2line\nCOBB=true\nSTART1=250,300\nEND1=650,250\nSTART2=300,650\nEND2=700,780\n",
        "TYPE=angle_3point\nFIRST=200,250\nSECOND=500,750\nTHARD=800,350\n",
        "TYPE=angle_CE\nFIRST=250,650\nSECOND=750,650\nTHARD=320,420\n",
        "TYPE=angle_AA\nSTART1=100,650\nEND1=900,650\nSTART2=150,450\nEND2=350,540\nSTART3=850,450\n"
        "END3=650,540\n",
        "TYPE=vertebral\n1:START=330,300\n1:END=330,640\n2:START=500,330\n2:END=500,600\n3:START=670,290\n"
        "3:END=670,660\n",
        "TYPE=fta\nISLEFT=true\nSTART1=420,100\nEND1=580,100\nSTART2=420,380\nEND2=580,380\nSTART3=430,600\n"
        "END3=590,600\nSTART4=470,880\nEND4=630,880\n",
    };
    return sections;
}

} // namespace

bool saveAngleSheet(const std::string& path) {
    installAnnotationSets();
    registerAngleAnnotations();
    return saveKindSheet(kindSections(), path);
}
