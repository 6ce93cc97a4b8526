// The shared login record: 860 bytes, little-endian, texts zero-terminated in fixed fields.

#include "appbase/LoginInfo.h"

#include "core/files/LogWriter.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "platform/os/Process.h"
#include "platform/os/SharedMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Since the size counts the terminator, a field of 33 bytes holds at most 32 bytes of text.
struct Field {
    std::size_t offset;
    std::size_t size; ///< terminator included
};

// The offsets are a contract with every program that opens the record, so fields cannot be moved
// or resized here alone. The texts up to the password end at 78 + 129 = 207; one unused byte then
// puts the tick at 208, a multiple of four.
constexpr std::size_t kRoleOffset = 0;
constexpr Field kUserIdField{4, 33};
constexpr Field kUserNameField{37, 41};
constexpr Field kPasswordField{78, 129};
constexpr std::size_t kTickOffset = 208;
constexpr std::size_t kRightsOffset = 212;
constexpr Field kSegmentField{216, 513};
constexpr std::size_t kExitFlagOffset = 729;
constexpr Field kReportField{730, 129};

// Stops the build when the last field no longer fits the record: 730 + 129 + 1 = 860, with one
// spare byte at the end.
static_assert(kReportField.offset + kReportField.size + 1 == LoginInfo::kRecordSize);

// The pattern must take the process ID as %d first and may then take the name as %s. A pattern
// without %s is fine, because snprintf ignores surplus arguments. Text beyond 511 characters is
// cut off.
std::string format(const char* pattern, const std::string& name) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, static_cast<int>(platform::currentProcessId()), name.c_str());
    return text;
}

/// Milliseconds of a monotonic clock, wrapping like a 32-bit tick count.
std::uint32_t tickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before the multiplication, so that the seconds cannot overflow: 5 s and
    // 250000000 ns give 5250.
    const auto ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count starts again from 0 after about 49.7 days. A later tick
    // can therefore be the smaller number.
    return static_cast<std::uint32_t>(ms);
}

// The limit is one less than the field size, which keeps the last byte for the terminator: a user
// ID gets 32 of its 33 bytes.
void putText(unsigned char* record, const Field& field, const std::string& text) {
    util::safeCopy(reinterpret_cast<char*>(record + field.offset), text.c_str(), field.size - 1);
}

// Writes the lowest byte first whatever the byte order of the machine: 258 becomes 02 01 00 00.
// Going through uint32_t makes the shifts well defined for a negative role, and limits T to four
// bytes.
template <typename T> void putNumber(unsigned char* record, std::size_t offset, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        record[offset + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
}

/// A block of another writer may be shorter than a record: what lies past its end reads as
/// zero, and a text ends at its field's end even without a terminator.
class RecordReader {
public:
    // Keeps only a pointer into the block, so the mapping must stay open as long as the reader is
    // used.
    explicit RecordReader(const platform::SharedMemory& block) : m_data(block.data()), m_size(block.size()) {}

    // Reading ends at the first zero, at the field's end or at the block's end, whichever comes
    // first. In a block of 20 bytes the user ID can use only bytes 4 to 19.
    std::string text(const Field& field) const {
        std::string bytes;
        for (std::size_t i = field.offset; i < field.offset + field.size && i < m_size && m_data[i] != 0;
             ++i) {
            bytes.push_back(static_cast<char>(m_data[i]));
        }
        return util::ansiToUtf8(bytes);
    }
    // The reverse of putNumber: 02 01 00 00 gives 258. Each byte is checked on its own, so a
    // number cut by the block's end keeps its lower bytes.
    std::uint32_t number(std::size_t offset) const {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(byte(offset + i)) << (8 * i);
        }
        return value;
    }
    unsigned char byte(std::size_t offset) const { return offset < m_size ? m_data[offset] : 0; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
};

} // namespace

bool LoginInfo::writeAnonymousClient(LogWriter* logger, std::uint32_t anonymousRights) {
    return writeAnonymous(logger, kClientRecordName, anonymousRights);
}

bool LoginInfo::writeAnonymousLite(LogWriter* logger, std::uint32_t anonymousRights) {
    return writeAnonymous(logger, kLiteRecordName, anonymousRights);
}

// Clears the login in this object as well as in the block, and does so before publishing; when the
// write fails, the object is anonymous all the same.
bool LoginInfo::writeAnonymous(LogWriter* logger, const std::string& name, std::uint32_t anonymousRights) {
    userId.clear();
    password.clear();
    userName.clear();
    segment.clear();
    report.clear();
    role = kRoleAnonymous;
    rights = anonymousRights;
    return writeSharedMem(logger, name);
}

// Publishes the login record and, when an instance hash is set, a second block under that hash. If
// either fails, both new mappings are dropped; the ones set aside from earlier calls are kept.
bool LoginInfo::writeSharedMem(LogWriter* logger, const std::string& name) {
    trace(logger, format("LoginInfo::writeSharedMem PID[%d] create [%s]", name));
    // Blocks published before, under the other record name, stay published.
    for (auto* held : {&recordMapping, &instanceMapping}) {
        // Moved away first, because publishRecord assigns a new mapping to the same member and
        // would release the old one with it.
        if (*held) {
            m_earlierMappings.push_back(std::move(*held));
        }
    }
    if (!publishRecord(logger, name) || (!instanceHash.empty() && !publishInstanceBlock(logger))) {
        recordMapping.reset();
        instanceMapping.reset();
        return false;
    }
    return true;
}

// Whether the block existed before makes no difference: the whole record is zeroed and written
// again.
bool LoginInfo::publishRecord(LogWriter* logger, const std::string& name) {
    bool existed = false;
    recordMapping = platform::SharedMemory::create(name, kRecordSize, existed);
    if (!recordMapping) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_ERROR, "%s(%d) CreateFileMapping() function failed. Error:%s.",
                                "LoginInfo::writeSharedMem", __LINE__, util::getLastErrorText().c_str());
        }
        return false;
    }
    // The member keeps the same value that goes into the block.
    writeTick = tickCount();
    unsigned char* record = recordMapping->data();
    // Zeroing comes before the texts, so that no end of a longer earlier text is left behind a
    // shorter one, and the gaps between the fields read as zero.
    std::memset(record, 0, kRecordSize);
    putText(record, kUserIdField, userId);
    putText(record, kUserNameField, userName);
    // The password field stays zero: a secret never goes into a block other programs can read.
    putText(record, kSegmentField, segment);
    putText(record, kReportField, report);
    putNumber(record, kRoleOffset, role);
    putNumber(record, kRightsOffset, rights);
    putNumber(record, kTickOffset, writeTick);
    record[kExitFlagOffset] = 0;
    return true;
}

// The block has the full record size although only its first byte is set here: the exit flag at
// offset 729 is read and set in this block when an instance hash exists.
bool LoginInfo::publishInstanceBlock(LogWriter* logger) {
    bool existed = false;
    instanceMapping = platform::SharedMemory::create(instanceHash, kRecordSize, existed);
    if (!instanceMapping) {
        if (logger != nullptr) {
            logger->writeFormat(
                LOG_ERROR,
                "%s(%d) CreateFileMapping() function failed. Error:%s.\nMultiple KyMorvel mode is "
                "disabled. Instance Name is '%s'.",
                "LoginInfo::writeSharedMem", __LINE__, util::getLastErrorText().c_str(),
                instanceHash.c_str());
        }
        return false;
    }
    if (logger != nullptr) {
        logger->writeFormat(
            LOG_DEBUG,
            "%s(%d) Create a shared memory from the instance name.\nMultiple KyMorvel mode is "
            "enabled.\nHash Value = %s",
            "LoginInfo::writeSharedMem", __LINE__, instanceHash.c_str());
    }
    instanceMapping->data()[0] = 0;
    return true;
}

// Copies the record into the members and lets go of the block on return. Mappings held by this
// object are closed first, even when the open then fails; in that case the login members keep
// their former values.
bool LoginInfo::openSharedMem(const std::string& name) {
    closeMappings();
    trace(nullptr, format("LoginInfo::openSharedMem PID[%d] >>> %s", name));
    const auto block = platform::SharedMemory::open(name, false);
    if (!block) {
        trace(nullptr, format("LoginInfo::openSharedMem PID[%d] >>>>> open failed <<<<<<", name));
        return false;
    }
    const RecordReader record(*block);
    userId = record.text(kUserIdField);
    password = record.text(kPasswordField);
    userName = record.text(kUserNameField);
    writeTick = record.number(kTickOffset);
    // Read as unsigned and then turned back into a signed number, so a negative role survives:
    // four bytes of FF give -1.
    role = static_cast<std::int32_t>(record.number(kRoleOffset));
    rights = record.number(kRightsOffset);
    segment = record.text(kSegmentField);
    report = record.text(kReportField);
    // The record has no place for these settings, so they get fixed values and nothing from a
    // previous login remains.
    dicomSaveMode = 0;
    sendTo.clear();
    useAntAutoSave = true;
    useAnnotationSave = useShutterSave = useSearch = useConfig = false;
    enableExcludeSpecifiedStudies = useStudyComment = false;
    return true;
}

bool LoginInfo::isProcessGoingToExitSharedMem(const std::string& name) {
    closeMappings();
    const std::string& blockName = exitBlockName(name);
    trace(nullptr, format("LoginInfo::isProcessGoingToExitSharedMem PID[%d] >>> %s", blockName));
    const auto block = platform::SharedMemory::open(blockName, false);
    if (!block) {
        trace(nullptr,
              format("LoginInfo::isProcessGoingToExitSharedMem PID[%d] >>>>> open failed <<<<<<", blockName));
        // A block that cannot be opened counts as a process that is leaving, so callers get true
        // both for a set flag and for no block.
        return true;
    }
    const bool exiting = RecordReader(*block).byte(kExitFlagOffset) != 0;
    trace(nullptr, format("LoginInfo::isProcessGoingToExitSharedMem PID[%d] >>> %s = ", blockName) +
                       (exiting ? "true" : "false"));
    return exiting;
}

// Sets the byte that isProcessGoingToExitSharedMem reads, so both must pick the block through
// exitBlockName. Unlike the readers, it opens the block with true, as it writes to it.
bool LoginInfo::setExitOnSharedMem(const std::string& name) {
    closeMappings();
    const std::string& blockName = exitBlockName(name);
    trace(nullptr, format("LoginInfo::setExitOnSharedMem PID[%d] >>> %s", blockName));
    const auto block = platform::SharedMemory::open(blockName, true);
    if (!block) {
        trace(nullptr, format("LoginInfo::setExitOnSharedMem PID[%d] >>>>> open failed <<<<<<", blockName));
        return false;
    }
    // Writing index 729 needs a block of at least 730 bytes; a shorter one is left untouched.
    if (block->size() <= kExitFlagOffset) {
        return false;
    }
    block->data()[kExitFlagOffset] = 1;
    return true;
}

// With an instance hash the exit flag belongs to that instance's block and not to the named
// record. The result refers to the argument or to the member, so it must not outlive either.
const std::string& LoginInfo::exitBlockName(const std::string& name) const {
    return instanceHash.empty() ? name : instanceHash;
}

// Also drops the earlier blocks that writeSharedMem set aside, so after this call the object holds
// no mapping.
void LoginInfo::closeMappings() {
    recordMapping.reset();
    instanceMapping.reset();
    m_earlierMappings.clear();
}
