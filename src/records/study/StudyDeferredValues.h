#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "records/columns/ColumnText.h"

class StudyInfo;

/// The values a study makes at their first read rather than when its source read it (see
/// TreeItem::deferValue): the shown birth date, the ages at the study date and today, and the
/// shown entry date and time. No caller between an answer and its list reads them, and a list
/// asks only for the rows it shows, so a search of thousands of studies makes them for a few
/// dozen. They are made together, from the received texts they keep a copy of: when one of
/// those has changed, they are made again (the ones before are kept, as views of them may be
/// held, until the study goes or makes its values anew).
///
/// Once made, values are only read: the study publishes them in one step, so that they may be
/// asked on several threads at once.
class StudyDeferredValues {
public:
    enum Value : unsigned { kBirthday, kAge, kAgeToday, kEntry, kValueCount };

    /// The entry date and time as read from its text.
    struct EntryTime {
        std::chrono::sys_seconds when{};
        bool valid = false;
    };
    /// Bytes of the room the shown entry date and time is made in.
    static constexpr std::size_t kEntryRoom = 2 * 24 + 1;

    /// The values of the study as its texts stand; earlier (may be null) are values made
    /// before, owned from now on.
    static StudyDeferredValues* make(const StudyInfo& study, StudyDeferredValues* earlier);
    /// A copy of the values alone, for a copy of the study.
    StudyDeferredValues* copy() const;
    /// Frees the values and every earlier one.
    static void destroy(StudyDeferredValues* values);
    /// Frees values that were never handed out, leaving their earlier ones alone.
    static void destroyAlone(StudyDeferredValues* values);

    /// Whether the values were made from the texts the study holds now.
    bool madeFrom(const StudyInfo& study) const;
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
    /// Points the texts into m_bytes, once it holds them all.
    void viewTexts();

    enum Source : unsigned { kBirthDate, kStudyDate, kEntryDate, kSourceCount };
    /// The received texts, then the values, each followed by a zero byte; the lengths of each.
    std::string m_bytes;
    std::size_t m_sourceLengths[kSourceCount] = {};
    std::size_t m_textLengths[kValueCount] = {};
    ColumnText m_texts[kValueCount];
    EntryTime m_entryTime;
    StudyDeferredValues* m_earlier = nullptr;
};
