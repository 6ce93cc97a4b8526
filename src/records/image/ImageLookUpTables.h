#pragma once

#include <memory>

class CVoilutCntrl;
class OpacityData;
class OpacityList;

/// The look-up tables a record owns: the modality LUT (or the image server's table), the VOI
/// LUTs of its data set and their control. Copies hold copies of the tables, so that a
/// record's copy is taken by assignment.
struct ImageLookUpTables {
    ImageLookUpTables();
    ImageLookUpTables(const ImageLookUpTables& other);
    ImageLookUpTables& operator=(const ImageLookUpTables& other);
    ImageLookUpTables(ImageLookUpTables&&) noexcept;
    ImageLookUpTables& operator=(ImageLookUpTables&&) noexcept;
    ~ImageLookUpTables();

    std::unique_ptr<OpacityData> modality;
    std::unique_ptr<OpacityList> voiList;
    std::unique_ptr<CVoilutCntrl> voiControl;
};
