// The display columns and numbers a study derives from the columns its source filled.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "records/columns/RecordText.h"
#include "records/study/StudyDeferredValues.h"
#include "records/study/StudyInfo.h"

namespace {

/// The text without the blanks at its end.
std::string_view beforeTrailingBlanks(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

/// hhmmss as a number from a time as shown. The usual 24-hour form hh:mm:ss is read where it
/// lies; other forms (12-hour, cut short) are read back the general way.
unsigned timeNumber(std::string_view shown) {
    const auto digit = [&shown](std::size_t at) { return static_cast<unsigned>(shown[at] - '0'); };
    const auto isDigit = [&shown](std::size_t at) { return shown[at] >= '0' && shown[at] <= '9'; };
    if (shown.size() == 8 && shown[2] == ':' && shown[5] == ':' && isDigit(0) && isDigit(1) && isDigit(3) &&
        isDigit(4) && isDigit(6) && isDigit(7))
        return digit(0) * 100000 + digit(1) * 10000 + digit(3) * 1000 + digit(4) * 100 + digit(6) * 10 +
               digit(7);
    return static_cast<unsigned>(records::lenientInt(util::parseDisplayTime(shown)));
}

/// The number of a compact date: eight digits read as they are, anything else leniently.
unsigned dateNumber(std::string_view compact) {
    unsigned number = 0;
    if (compact.empty() || util::readEightDigitNumber(compact, number))
        return number;
    return static_cast<unsigned>(records::lenientInt(compact));
}

/// Names are texts of a few dozen bytes with a caret or two: they are read eight bytes at a
/// time, each caret found in a word without a branch (a call to memchr for each caret cost more
/// time than the whole name's copy).
constexpr char kCaret = '^';
constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t kHighBit = 0x8080808080808080u;

/// The top bit of each byte of the word that is a caret (a byte of the difference from carets
/// is zero exactly there: its low seven bits plus 0x7F carry into the top bit otherwise).
constexpr std::uint64_t caretsIn(std::uint64_t word) {
    const std::uint64_t difference = word ^ (kEachByte * static_cast<unsigned char>(kCaret));
    return ~(((difference & kLowSeven) + kLowSeven) | difference) & kHighBit;
}

/// The word with a blank for each caret.
constexpr std::uint64_t blanksForCarets(std::uint64_t word) {
    constexpr auto kCaretToBlank = static_cast<std::uint64_t>(static_cast<unsigned char>(kCaret ^ ' '));
    return word ^ ((caretsIn(word) >> 7) * kCaretToBlank);
}

/// Calls step with the place of each word of the text of at least eight bytes: whole words from
/// its start, the last one ending with the text (it may overlap the one before).
template <typename Step> void forEachWord(std::string_view text, Step step) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    std::size_t at = 0;
    for (; at + kWord < text.size(); at += kWord)
        step(at);
    step(text.size() - kWord);
}

std::uint64_t wordAt(std::string_view text, std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
}

bool holdsCaret(std::string_view text) {
    if (text.size() < sizeof(std::uint64_t))
        return text.find(kCaret) != std::string_view::npos;
    std::uint64_t carets = 0;
    forEachWord(text, [&](std::size_t at) { carets |= caretsIn(wordAt(text, at)); });
    return carets != 0;
}

/// The text at room (as many bytes) with a blank for each caret.
void copyWithBlanksForCarets(std::string_view text, char* room) {
    if (text.size() < sizeof(std::uint64_t)) {
        for (std::size_t i = 0; i < text.size(); ++i)
            room[i] = text[i] == kCaret ? ' ' : text[i];
        return;
    }
    forEachWord(text, [&](std::size_t at) {
        const std::uint64_t word = blanksForCarets(wordAt(text, at));
        std::memcpy(room + at, &word, sizeof word);
    });
}

} // namespace

ColumnText StudyInfo::setShownValue(StudyColumn column, std::string_view text, ShowInto into, Show show) {
    // The usual forms are made where the record keeps them, without a text of their own first.
    const int index = columnIndex(column);
    char* const room = beginText(index, util::kShownRoom);
    if (const std::size_t length = into(text, room); length != util::kNotShownInto) {
        endText(index, room, length);
        return ColumnText(room, length);
    }
    util::ShownText other;
    setValue(column, show(text, other));
    return getValue(column);
}

void StudyInfo::deriveDateTime() {
    ownTexts();
    const std::string_view date = beforeTrailingBlanks(getValue(StudyColumn::StudyDateReceived));
    if (date.size() == 8) {
        m_compactStudyDate.assign(date);
    } else if (date.size() == 10) { // a separator after the year and one after the month
        m_compactStudyDate.assign(date.substr(0, 4));
        m_compactStudyDate.append(date.substr(5, 2)).append(date.substr(8, 2));
    } else {
        m_compactStudyDate.clear();
    }
    m_studyDateNumber = dateNumber(m_compactStudyDate);
    m_studyTimeNumber = 0;

    // Views of the record's own texts: writing another column leaves them where they are.
    const ColumnText shownDate =
        setShownValue(StudyColumn::StudyDate, m_compactStudyDate, util::showDateInto, util::showDate);
    const ColumnText shownTime =
        setShownValue(StudyColumn::StudyTime, beforeTrailingBlanks(getValue(StudyColumn::StudyTimeReceived)),
                      util::showTimeInto, util::showTime);
    // A study without a date shows no date and time, even when it has a time.
    if (!shownDate.empty() && !shownTime.empty()) {
        const int index = columnIndex(StudyColumn::StudyDateTime);
        const std::size_t length = shownDate.size() + 1 + shownTime.size();
        char* const room = beginText(index, length);
        std::memcpy(room, shownDate.data(), shownDate.size());
        room[shownDate.size()] = ' ';
        std::memcpy(room + shownDate.size() + 1, shownTime.data(), shownTime.size());
        endText(index, room, length);
        m_studyTimeNumber = timeNumber(shownTime);
    } else {
        setValueSameAs(StudyColumn::StudyDateTime, StudyColumn::StudyDate);
    }
}

void StudyInfo::deferShownDates() {
    // Views of the values made before may no longer be held: the columns are written anew.
    if (m_hasDeferredValues.load(std::memory_order_relaxed))
        dropDeferredValues();
    deferValue(columnIndex(StudyColumn::Birthday));
    deferValue(columnIndex(StudyColumn::Age));
    deferValue(columnIndex(StudyColumn::AgeToday));
    // A study without an entry text keeps the entry it was given (setEntryDate).
    if (!getValue(StudyColumn::EntryDateText).empty())
        deferValue(columnIndex(StudyColumn::Entry));
}

ColumnText StudyInfo::deferredText(int column) const {
    using enum StudyColumn;
    switch (static_cast<StudyColumn>(column)) {
    case Birthday:
        return deferredValues().text(StudyDeferredValues::kBirthday);
    case Age:
        return deferredValues().text(StudyDeferredValues::kAge);
    case AgeToday:
        return deferredValues().text(StudyDeferredValues::kAgeToday);
    case Entry:
        return deferredValues().text(StudyDeferredValues::kEntry);
    default:
        return ColumnText();
    }
}

const StudyDeferredValues& StudyInfo::deferredValues() const {
    StudyDeferredValues* made = m_deferredValues.load(std::memory_order_acquire);
    const StudyDeferredValues::SourcePlaces places = StudyDeferredValues::sourcePlacesIn(texts());
    if (made != nullptr && made->madeFrom(places))
        return *made;
    // Made from texts no thread writes while others read: values another thread publishes
    // first are the same, and serve instead.
    StudyDeferredValues* fresh = StudyDeferredValues::make(*this, places, made);
    if (m_deferredValues.compare_exchange_strong(made, fresh, std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
        m_hasDeferredValues.store(true, std::memory_order_relaxed);
        return *fresh;
    }
    StudyDeferredValues::destroyAlone(fresh);
    return *made;
}

void StudyInfo::textsReplaced() {
    // A store of its own packs the texts anew.
    renewServerUidPlace();
    // Places in other texts tell nothing of these.
    if (m_hasDeferredValues.load(std::memory_order_relaxed))
        if (StudyDeferredValues* made = m_deferredValues.load(std::memory_order_relaxed))
            made->retire();
}

void StudyInfo::dropDeferredValues() {
    StudyDeferredValues::destroy(m_deferredValues.exchange(nullptr, std::memory_order_acq_rel));
    m_hasDeferredValues.store(false, std::memory_order_relaxed);
}

void StudyInfo::deriveBodyMeasures() {
    m_measures[kHeight] = {};
    m_measures[kWeight] = {};
    // Most studies carry neither height nor weight: nothing to read then, and the shown columns
    // are emptied (which keeps empty ones as they are).
    if (columnsEmpty(columnIndex(StudyColumn::HeightPreferred), 1) &&
        columnsEmpty(columnIndex(StudyColumn::HeightReceived), 1) &&
        columnsEmpty(columnIndex(StudyColumn::WeightPreferred), 1) &&
        columnsEmpty(columnIndex(StudyColumn::WeightReceived), 1)) {
        setValue(StudyColumn::Height, std::string_view());
        setValue(StudyColumn::Weight, std::string_view());
        setValue(StudyColumn::Bmi, std::string_view());
        return;
    }
    const double height =
        records::lenientDouble(getValueOr(StudyColumn::HeightPreferred, StudyColumn::HeightReceived));
    if (height != 0.0) {
        // Values below 10 are metres.
        m_measures[kHeight] = {true, height < 10.0 ? height * 100.0 : height};
        setValue(StudyColumn::Height, util::formatDouble(m_measures[kHeight].value, 'f', 2));
    } else {
        setValue(StudyColumn::Height, "");
    }
    const double weight =
        records::lenientDouble(getValueOr(StudyColumn::WeightPreferred, StudyColumn::WeightReceived));
    if (weight != 0.0) {
        m_measures[kWeight] = {true, weight};
        setValue(StudyColumn::Weight, util::formatDouble(weight, 'f', 2));
    } else {
        setValue(StudyColumn::Weight, "");
    }
    if (m_measures[kHeight].valid && m_measures[kWeight].valid) {
        const double metres = m_measures[kHeight].value / 100.0;
        setValue(StudyColumn::Bmi, util::formatDouble(weight / (metres * metres), 'f', 2));
    } else {
        setValue(StudyColumn::Bmi, "");
    }
}

void StudyInfo::deriveRadiopharmaceuticalValues() {
    struct Source {
        StudyColumn column;
        Measure measure;
        double scale;
    };
    // The total dose arrives in MBq and is kept in Bq.
    static const Source sources[] = {
        {StudyColumn::Measure61, kMeasure61, 1.0},
        {StudyColumn::RadiopharmaceuticalStartTime, kRadiopharmaceuticalStartTime, 1.0},
        {StudyColumn::RadionuclideTotalDose, kRadionuclideTotalDose, 1000000.0},
        {StudyColumn::RadionuclideHalfLife, kRadionuclideHalfLife, 1.0}};
    for (const Source& source : sources) {
        m_measures[source.measure] = {};
        const ColumnText text = getValue(source.column);
        if (!text.empty())
            m_measures[source.measure] = {true, records::lenientDouble(text) * source.scale};
    }
}

void StudyInfo::deriveDisplayNames() {
    // Carets never make a name empty, so the names are chosen first and only the two chosen
    // are shown: a name without carets is its own column's text, any other is copied with
    // blanks for its carets (made where it is kept).
    const auto hasName = [this](StudyColumn column) { return !getValue(column).empty(); };
    StudyColumn primary = hasName(StudyColumn::NameUnicode) ? StudyColumn::NameUnicode : StudyColumn::Name;
    std::optional<StudyColumn> secondary;
    if (hasName(primary)) {
        secondary = hasName(StudyColumn::Kana) ? StudyColumn::Kana : StudyColumn::Alphabet;
    } else if (hasName(StudyColumn::Kana)) {
        primary = StudyColumn::Kana;
        secondary = StudyColumn::Alphabet;
    } else {
        primary = StudyColumn::Alphabet;
    }
    showName(StudyColumn::ViewName, primary);
    if (secondary)
        showName(StudyColumn::SecondViewName, *secondary);
    else
        setValue(StudyColumn::SecondViewName, std::string_view());
}

void StudyInfo::showName(StudyColumn target, StudyColumn source) {
    // Texts of its own first, so that the name stays where it is read.
    ownTexts();
    const ColumnText shown = getValue(source);
    if (!holdsCaret(shown)) {
        setValueSameAs(target, source);
        return;
    }
    char* const room = beginText(columnIndex(target), shown.size());
    copyWithBlanksForCarets(shown, room);
    endText(columnIndex(target), room, shown.size());
}
