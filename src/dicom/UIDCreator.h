#pragma once

#include <chrono>
#include <string>

#include "core/system/TAppException.h"

class IniFile;

/// A UID that cannot be made: the generator has no valid codes, the date lies outside the years
/// 1000 to 9999, or the serial counter could not be advanced (SerialCounterException).
class UIDException : public TAppException {
public:
    using TAppException::TAppException;
};

/// Makes the DICOM UIDs the client gives to the objects it creates, and holds the two values that
/// name its DICOM implementation. A UID is the prefix (organisation root, product code, "10" with
/// the site's hospital code and the workstation's terminal ID), the level ("3" SOP instance, "2"
/// series), the local date and time to the second and a serial from "KySerial.ini", so two UIDs
/// of one second on one workstation still differ. Every UID it gives is at most 64 characters of
/// digits and dots without a leading zero in any component; what would break that is refused.
class UIDCreator {
public:
    static constexpr const char* kOrganisationRoot = "1.2.392.299999.4728";
    static constexpr const char* kProductCode = "10002202";
    static constexpr const char* kDefaultHospitalCode = "20000";
    static constexpr const char* kDefaultTerminalId = "000";
    static constexpr int kMaxSerial = 99999;
    static constexpr std::size_t kMaxUIDLength = 64;
    static constexpr std::size_t kMaxVersionNameLength = 16;

    UIDCreator() = default;
    virtual ~UIDCreator();

    /// Sets the prefix and the implementation values. The codes must be digits only (the
    /// product code also without a leading zero) and short enough that every UID fits in 64
    /// characters (hospital code and terminal ID together at most 10 digits with the product
    /// code "10002202"); otherwise throws UIDException and leaves the generator as it was.
    void init(const std::string& hospitalCode, const std::string& terminalId, const std::string& productCode);
    /// init with [UID] "HOSPITAL_CODE" of the common settings (default "20000") and [UID]
    /// "TERMINAL_ID" of the local settings (default "000"), surrounding blanks removed, and the
    /// product code "10002202". Throws like init.
    void initFromSettings(const IniFile& common, const IniFile& local);

    /// A new SOP Instance UID for the local date and time; takes the next "SOP" serial.
    /// Throws UIDException (before init, for a date outside the years 1000 to 9999, or when
    /// the counter file cannot be kept).
    std::string createInstanceUID(std::chrono::local_seconds when);
    /// A new Series Instance UID; takes the next "SERIES" serial. Throws like createInstanceUID.
    std::string createSeriesUID(std::chrono::local_seconds when);

    /// Advances the "SOP" counter of "KySerial.ini" and returns it (1 to 99999). Throws
    /// SerialCounterException when the file cannot be kept.
    int nextInstanceSerial();
    /// The same for the "SERIES" counter.
    int nextSeriesSerial();

    const std::string& getUidPrefix() const { return m_uidPrefix; }
    /// The organisation root, a dot and the product code: the same on every workstation.
    const std::string& getImplementationClassUID() const { return m_implementationClassUID; }
    /// The program's own product version (at most 16 characters); empty when it has none.
    const std::string& getImplementationVersionName() const { return m_implementationVersionName; }

    /// The current local date and time, the value callers pass for "now".
    static std::chrono::local_seconds currentLocalTime();

private:
    std::string createUID(const char* level, std::chrono::local_seconds when, int (UIDCreator::*next)());

    std::string m_uidPrefix;
    std::string m_implementationClassUID;
    std::string m_implementationVersionName;
};

/// The program's one generator, set up by the application shell at start-up.
UIDCreator& theUIDCreator();
