#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/columns/ColumnStore.h"
#include "records/columns/ColumnText.h"
#include "records/columns/StudyColumn.h"

class StudyInfo;

/// The values a study makes at their first read rather than when its source read it (see
/// TreeItem::deferValue): the shown birth date, the ages at the study date and today, and the
/// shown entry date and time. No caller between an answer and its list reads them, and a list
/// asks only for the rows it shows, so a search of thousands of studies makes them for a few
/// dozen. They are made together, and note where the received texts they are made from are
/// kept (ColumnStore::placeOf, rewrites): after a write into one of those they are made
/// again (the ones before are kept, as views of them may be held, until the study goes or
/// makes its values anew).
///
/// Once made, values are only read: the study publishes them in one step, so that they may be
/// asked on several threads at once.
class StudyDeferredValues {
public:
    enum Value : unsigned { kBirthday, kAge, kAgeToday, kEntry, kValueCount };
    /// The received texts the values are made from, and where the study keeps them.
    static constexpr std::size_t kSourceCount = 3;
    // Birth date, study date and entry text as received.
    static constexpr unsigned kBirthDateColumn = columnIndex(StudyColumn::BirthDateReceived);
    static constexpr unsigned kStudyDateColumn = columnIndex(StudyColumn::StudyDateReceived);
    static constexpr unsigned kEntryTextColumn = columnIndex(StudyColumn::EntryDateText);
    struct SourcePlaces {
        std::uint32_t places[kSourceCount] = {};
        std::uint32_t rewrites = 0;
        bool operator==(const SourcePlaces&) const = default;
    };
    /// Where the study's store (may be null) keeps the received texts.
    static SourcePlaces sourcePlacesIn(const ColumnStore* store) {
        if (store == nullptr)
            return {};
        return {{store->placeOf(kBirthDateColumn), store->placeOf(kStudyDateColumn),
                 store->placeOf(kEntryTextColumn)},
                store->rewrites()};
    }

    /// The entry date and time as read from its text.
    struct EntryTime {
        std::chrono::sys_seconds when{};
        bool valid = false;
    };
    /// Bytes of the room the shown entry date and time is made in.
    static constexpr std::size_t kEntryRoom = 2 * 24 + 1;

    /// The values of the study as its texts stand, kept at places; earlier (may be null) are
    /// values made before, owned from now on.
    static StudyDeferredValues* make(const StudyInfo& study, const SourcePlaces& places,
                                     StudyDeferredValues* earlier);
    /// A copy of the values alone, for a copy of the study.
    StudyDeferredValues* copy() const;
    /// Frees the values and every earlier one.
    static void destroy(StudyDeferredValues* values);
    /// Frees values that were never handed out, leaving their earlier ones alone.
    static void destroyAlone(StudyDeferredValues* values);

    /// Whether the values were made from the texts at these places, and the study has not
    /// replaced its texts since.
    bool madeFrom(const SourcePlaces& places) const { return !m_retired && places == m_sourcePlaces; }
    /// The study's texts were replaced: the values are made again at the next ask. (Only while
    /// the study is written, when nothing reads it.)
    void retire() { m_retired = true; }
    ColumnText text(Value value) const { return m_texts[value]; }
    const EntryTime& entryTime() const { return m_entryTime; }

    /// The entry date and time from "YYYY-MM-DD hh:mm:ss" (the separators are not read), its
    /// shown form made in room (kEntryRoom bytes): the bytes written, none for an invalid one.
    /// An empty text means now, a shorter text the zero date.
    static std::size_t showEntryInto(std::string_view text, char* room, EntryTime& time);

    StudyDeferredValues(const StudyDeferredValues&) = delete;
    StudyDeferredValues& operator=(const StudyDeferredValues&) = delete;

private:
    StudyDeferredValues() = default;
    ~StudyDeferredValues() = default;

    /// Puts the texts one after another, each followed by a zero byte, and views them there.
    void keepTexts(const std::string_view (&texts)[kValueCount]);
    const char* bytes() const { return m_longBytes.empty() ? m_bytes : m_longBytes.data(); }

    /// The texts fit here but for an unusual birth date (one shown as it was received).
    static constexpr std::size_t kBytes = 64;
    char m_bytes[kBytes];
    std::string m_longBytes;
    ColumnText m_texts[kValueCount];
    SourcePlaces m_sourcePlaces{};
    EntryTime m_entryTime;
    bool m_retired = false;
    StudyDeferredValues* m_earlier = nullptr;
};
