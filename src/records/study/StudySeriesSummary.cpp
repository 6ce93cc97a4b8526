// The summary of a study's series once they are read, and its line in a media index.
#include <algorithm>
#include <sstream>

#include "core/messages/Language.h"
#include "core/settings/IniFile.h"
#include "records/columns/RecordText.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/IndexValue.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

// Splits at underscores and spaces and appends the words not yet in the list, in the order met.
// The list is carried from series to series, so "HEAD_NECK" followed by "NECK  AXIAL" leaves HEAD,
// NECK, AXIAL; the empty piece between two spaces is dropped. Words that differ in case count as
// different.
void addProtocolWords(const std::string& protocol, std::vector<std::string>& words) {
    std::string spaced = protocol;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::istringstream in(spaced);
    for (std::string word; std::getline(in, word, ' ');)
        if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
}

/// Marks the movie images of more than one frame, and the series with them.
void noteMultiFrameImages(SeriesInfo& series) {
    for (ImageInfo* image : series.getImageList()) {
        if (isMovieImage(image) &&
            records::lenientInt(image->getAttribute(ImageAttribute::NumberOfFrames)) > 1) {
            image->setMultiFrame(true);
            series.setDeclaredMultiFrame(true);
        }
    }
}

// Fields of the media index layouts; -1 is a field that is always empty.
const std::vector<int> kLayout1 = {1,  4,  5,  6,  8,  9,  116, -1, 12, 13, 14, 2,  3, -1,
                                   -1, -1, 47, 27, 28, 29, 44,  43, 31, 32, 48, 49, 39};
// The place in the list is the place in the written line, so a number inserted or dropped here
// shifts the fields after it.
const std::vector<int> kLayout2 = {1,  2,  3,  4,  5,  6,  8,  9,  10, 116, 12, 13, 14, -1, -1,
                                   -1, 27, 28, 29, 44, 43, 31, 32, 39, 33,  36, 47, 48, 49, -1,
                                   -1, -1, -1, 56, 57, 58, 59, 60, 61, 62,  63, -1, -1, -1};

std::vector<int> layoutFields(int layout) {
    switch (layout) {
    case 1:
        return kLayout1;
    case 2:
        return kLayout2;
    // Layout 3 is the 44 fields of layout 2 with nine more at the end, so a change to layout 2
    // changes both.
    case 3: {
        std::vector<int> fields = kLayout2;
        fields.insert(fields.end(), {30, 78, 79, 80, 81, 82, 83, 84, 85});
        return fields;
    }
    default:
        // The empty list makes writeIndexEntry refuse the layout.
        return {};
    }
}

} // namespace

int StudyInfo::summarizeSeries() {
    m_petCt = m_petMr = false;
    std::vector<std::string> protocolWords;
    bool pet = false;
    bool ct = false;
    bool mr = false;
    int count = 0;
    int total = 0;
    for (TreeItem* child : children()) {
        if (child->getKind() != kRecordSeries)
            continue;
        auto& series = static_cast<SeriesInfo&>(*child);
        // Positions count from 1 in the order before the sort at the end, which does not number
        // the series again.
        series.setPosition(++count);
        const bool movie = isMovieSeries(&series);
        // The frames of a movie are unfolded before analyseImages, so that it works on the longer
        // list.
        if (movie)
            expandMultiFrameImages(series);
        total += series.analyseImages();
        const ColumnText modality = series.getValue(SeriesColumn::ModalityReceived);
        pet = pet || modality == "PT";
        ct = ct || modality == "CT";
        mr = mr || modality == "MR";
        if (movie)
            noteMultiFrameImages(series);
        addProtocolWords(series.getValue(SeriesColumn::ProtocolName).str(), protocolWords);
    }
    setProtocolWords(std::move(protocolWords));
    // CT wins over MR: a study with PT, CT and MR series sets m_petCt alone. Without a PT series
    // both marks stay false.
    if (pet) {
        m_petCt = ct;
        m_petMr = !ct && mr;
    }
    setValue(StudyColumn::SeriesCount, std::to_string(getChildCount()));
    setValue(StudyColumn::ImageCount, std::to_string(total));
    // A study of the image server keeps its series in the order they came in.
    if (m_sourceKind != kSourceImageServer)
        sortSeries(false);
    return total;
}

// Orders by the series number read as a number, so 9 comes before 10, and by the bytes of the
// series UID when the numbers are equal. With images, the frames are then expanded and the images
// sorted series by series; children that are not series are passed over in that step.
void StudyInfo::sortSeries(bool withImages) {
    auto& series = children();
    const auto before = [](const TreeItem* a, const TreeItem* b) {
        constexpr int kNumber = columnIndex(SeriesColumn::SeriesNumber);
        constexpr int kUid = columnIndex(SeriesColumn::SeriesIuid);
        const long long numberA = records::lenientInt(a->getValue(kNumber));
        const long long numberB = records::lenientInt(b->getValue(kNumber));
        return numberA < numberB ||
               (numberA == numberB && compareBytes(a->getValue(kUid), b->getValue(kUid)) < 0);
    };
    // An exchange sort, as the lists were always ordered: equal series may change places.
    for (std::size_t i = 0; i + 1 < series.size(); ++i)
        for (std::size_t j = i + 1; j < series.size(); ++j)
            if (before(series[j], series[i]))
                std::swap(series[i], series[j]);
    if (!withImages)
        return;
    for (TreeItem* child : series) {
        if (auto* one = dynamic_cast<SeriesInfo*>(child)) {
            one->expandFrames();
            one->sortImages();
        }
    }
}

// Joins the fields of the layout with commas. A field without a value keeps its comma, so layout 1
// with its 27 fields writes 26 separators and a reader can count on the places.
bool StudyInfo::writeIndexEntry(IniFile& file, bool foreign, int layout) const {
    const std::vector<int> fields = layoutFields(layout);
    // The study's key names its section: a "[key]" line of the index, which a line break in the
    // key would end early, the rest of the key then being read as lines of their own.
    const std::string section = getValue(StudyColumn::ExamId).str();
    if (fields.empty() || section.find_first_of("\r\n") != std::string::npos)
        return false;
    // The foreign form needs both the caller's flag and a language other than 0.
    const bool foreignNames = foreign && util::getLanguage() != 0;
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        const int column = fields[i];
        std::string value;
        // The name falls back from its Unicode form to the plain one. With foreign names Kana and
        // Alphabet are left empty, as is column -1.
        if (column == columnIndex(StudyColumn::Name))
            value = foreignNames ? getValue(StudyColumn::ViewName)
                                 : getValueOr(StudyColumn::NameUnicode, StudyColumn::Name);
        else if (column >= 0 && !(foreignNames && (column == columnIndex(StudyColumn::Kana) ||
                                                   column == columnIndex(StudyColumn::Alphabet))))
            value = getValue(column);
        records::appendIndexValue(line, value);
    }
    return file.setString(section, "STUDYINFO", line);
}
