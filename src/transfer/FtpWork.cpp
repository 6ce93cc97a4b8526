/*
 * Sends each image of a list to an FTP host as an archive of its own, with fetching, packing and
 * uploading overlapping in three threads. The setters belong before start(), which fills the
 * settings and the working folder that the threads then read without a lock. Paths travel through
 * m_fetched and m_archives: one stage appends, the next reads by position, and a finished flag
 * tells it that no more will come. An item that fails for good is recorded in m_errors and its
 * stage goes on with the next. finish(), abort() and the destructor all end the threads through
 * stopAndJoin().
 */
#include "transfer/FtpWork.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/transfer/FileTransfer.h"
#include "platform/lzh/LzhWriter.h"
#include "platform/os/Files.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "server/ImageFileRetrieval.h"
#include "transfer/DataReadException.h"
#include "transfer/FtpMoveFile.h"
#include "transfer/MessageText.h"
#include "transfer/TransferProgress.h"

namespace {

constexpr const char* kSection = "FTP";
constexpr const char* kParameterKey = "PARAMETER";
constexpr const char* kTlsKey = "FTPS";
// Octal: the owner may read and write, group and others have no access.
constexpr unsigned kPrivateFileMode = 0600;
constexpr std::size_t kMaxUidLength = 64;
constexpr int kFileTypeDicom = 2;

/// The parts of a text between separators, empty parts dropped.
std::vector<std::string> splitDropEmpty(const std::string& text, char separator) {
    // "a,,b" gives "a" and "b": the second round finds end equal to from and adds nothing, and
    // after "b" from is 5, past the size of 4, which ends the loop.
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find(separator, from);
        if (end == std::string::npos)
            end = text.size();
        if (end > from)
            parts.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return parts;
}

/// A decimal whole number with an optional sign, nothing else.
bool parseWholeNumber(const std::string& text, int& value) {
    if (text.empty())
        return false;
    // strtol sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // "3x" is refused because end stops at the "x". The limits keep the number within an int
    // before the cast, and a refused text leaves value untouched.
    if (*end != '\0' || end == text.c_str() || errno == ERANGE || number > 1000000 || number < -1000000)
        return false;
    value = static_cast<int>(number);
    return true;
}

/// A SOP Instance UID names files here: dot-separated digits, at most 64 characters.
bool isUsableUid(const std::string& uid) {
    if (uid.empty() || uid.size() > kMaxUidLength || uid.front() == '.' || uid.back() == '.')
        return false;
    for (std::size_t i = 0; i < uid.size(); ++i) {
        const char c = uid[i];
        // Reading uid[i + 1] stays inside the text, since a dot in the last place was refused
        // above. "1.2..3" fails at the first of its two adjoining dots.
        if (c == '.' ? uid[i + 1] == '.' : (c < '0' || c > '9'))
            return false;
    }
    return true;
}

platform::FtpConnection::Tls tlsOf(const std::string& text) {
    if (text == "require")
        return platform::FtpConnection::Tls::Require;
    if (text == "try")
        return platform::FtpConnection::Tls::Try;
    return platform::FtpConnection::Tls::Off;
}

/// The clear-text password warning is written once per run.
std::atomic<bool> g_clearTextWarned{false};

} // namespace

// Fields 2 to 5 are host, user, password and folder, field 6 the retry count; an entry whose field
// 0 is "0" is skipped. "1,A,h1,u,p,d,3/0,B,h2/1,C,h3" ends with host h3 from the last entry, while
// user u, password p, folder d and count 3 stay from the first.
FtpWork::Setting FtpWork::parseSetting(const std::string& value) {
    Setting setting;
    std::string retry;
    bool haveRetry = false;
    for (const std::string& entry : splitDropEmpty(value, '/')) {
        const std::vector<std::string> fields = splitDropEmpty(entry, ',');
        if (fields.empty() || fields[0] == "0")
            continue;
        // The two null targets only keep the indexes equal to the field numbers; the loop starts
        // at 2 and never follows them.
        std::string* targets[] = {nullptr,       nullptr,           &setting.host,
                                  &setting.user, &setting.password, &setting.folder};
        for (std::size_t i = 2; i < fields.size() && i < 6; ++i)
            *targets[i] = fields[i];
        if (fields.size() > 6) {
            retry = fields[6];
            haveRetry = true;
        }
    }
    // A single space stands for no folder: an empty field would be dropped by the split, and the
    // retry count would move into the folder's place.
    if (setting.folder == " ")
        setting.folder.clear();
    setting.retryCount = 1;
    if (haveRetry)
        setting.retryIsNumber = parseWholeNumber(retry, setting.retryCount);
    if (!setting.retryIsNumber)
        setting.retryCount = 1;
    return setting;
}

// The default fetcher reads m_logger when it is called, not here, so it uses the logger that
// setTask() supplies later.
FtpWork::FtpWork()
    : m_fetcher([this](ImageInfo& image, const std::string& target) {
          saveImageFile(m_logger, image, kFileTypeDicom, target);
      }) {}

FtpWork::~FtpWork() {
    stopAndJoin();
}

// Only the pointers are copied, so the images, the logger and the settings must outlive the
// workers.
void FtpWork::setTask(const ImageInfoList& images, LogWriter* logger, const IniFile* settings) {
    m_images.assign(images.begin(), images.end());
    m_logger = logger;
    m_settings = settings;
}

int FtpWork::imageCount() const {
    return static_cast<int>(m_images.size());
}

void FtpWork::log(int level, const std::string& text) const {
    if (m_logger)
        m_logger->write(level, text);
}

// The workers add errors at the same time, hence the lock. start() and abort() append to m_errors
// directly because no worker runs at those points.
void FtpWork::addError(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_errors.push_back(text);
}

void FtpWork::post(Stage stage, int position) {
    if (m_progress)
        m_progress->step(stage, position, std::string());
}

bool FtpWork::makeWorkingFolder() {
    // A folder of its own, closed to other users: the files carry patient data.
    std::string pattern =
        m_profileFolder.empty() ? std::filesystem::temp_directory_path().string() : m_profileFolder;
    if (!pattern.empty() && pattern.back() != '/')
        pattern += '/';
    // mkdtemp creates only the last folder of the path, so its parents must exist first.
    platform::makeFolders(pattern);
    pattern += "ftp-XXXXXX";
    // mkdtemp writes the name it chose over the six X's, so it needs a writable, null-terminated
    // copy. It creates the folder with access for the owner alone.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        m_errors.push_back(transfer::messageWith(msg::kWorkingFolder, {pattern}) + ": " +
                           std::strerror(errno));
        return false;
    }
    m_workingFolder = std::string(buffer.data()) + "/";
    return true;
}

bool FtpWork::start() {
    if (m_images.empty()) {
        m_errors.push_back(util::getMessage(msg::kNoDataSent));
        return false;
    }
    // Null settings give an empty value and end in the return below, so m_settings can be used
    // without a check after it.
    const std::string value = m_settings ? m_settings->getString(kSection, kParameterKey, "") : "";
    // Without a destination nothing could run; waiting for an Abort would tell the user nothing.
    if (value.empty()) {
        m_errors.push_back(util::getMessage(msg::kNoFtpDestination));
        log(LOG_ERROR, m_errors.back());
        return false;
    }
    m_setting = parseSetting(value);
    m_tls = tlsOf(m_settings->getString(kSection, kTlsKey, "off"));
    if (!m_setting.retryIsNumber)
        log(LOG_WARNING, "[FTP] PARAMETER: the retry count is no whole number; 1 is used");
    // exchange() returns the earlier value, so just the first start without TLS writes the line,
    // even with several FtpWork objects. With TLS chosen the flag is not touched.
    if (m_tls == platform::FtpConnection::Tls::Off && !g_clearTextWarned.exchange(true))
        log(LOG_WARNING, "FTP without TLS: the password and the images travel in clear ([FTP] FTPS)");
    if (!makeWorkingFolder())
        return false;
    log(LOG_DEBUG, transfer::messageWith(msg::kHost, {m_setting.host}));
    log(LOG_DEBUG, transfer::messageWith(msg::kUser, {m_setting.user}));
    log(LOG_DEBUG, transfer::messageWith(msg::kFolder, {m_setting.folder}));
    log(LOG_DEBUG, transfer::messageWith(msg::kWorkingFolder, {m_workingFolder}));
    log(LOG_DEBUG, transfer::messageWith(msg::kRetries, {std::to_string(m_setting.retryCount)}));
    // The threads come last because they read the setting, the TLS mode and the working folder
    // without a lock. Their order does not matter: packing and uploading wait for their first
    // item.
    m_download = std::thread(&FtpWork::downloadWorker, this);
    m_pack = std::thread(&FtpWork::packWorker, this);
    m_upload = std::thread(&FtpWork::uploadWorker, this);
    return true;
}

bool FtpWork::run() {
    // finish() raises the stop flags, so it must come after the upload worker has ended by itself;
    // called earlier, it would cut the transfer short.
    if (!start())
        return false;
    // The upload worker is the last stage: the others have ended or are stopped with it.
    m_upload.join();
    return finish();
}

void FtpWork::waitFor(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, ready);
}

void FtpWork::stopAndJoin() {
    // The stop flags are raised before the lock is taken. A worker then either sees them when it
    // tests its condition or is already asleep when notify_all() comes, so no wake-up is lost.
    m_stopDownload = true;
    m_stopPack = true;
    m_stopUpload = true;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // waitFor() in the workers tests only the ready flags, not the stops; without these two
        // lines a worker still waiting for its first item would never be joined.
        m_downloadReady = true;
        m_packReady = true;
    }
    m_changed.notify_all();
    // A thread that never started or was joined before is not joinable, so this method can run
    // more than once, as it does when the destructor follows finish().
    for (std::thread* worker : {&m_download, &m_pack, &m_upload})
        if (worker->joinable())
            worker->join();
    // Files of failed items stay for the user; an empty folder goes.
    if (!m_workingFolder.empty())
        platform::removeFolder(m_workingFolder);
}

bool FtpWork::finish() {
    stopAndJoin();
    return m_errors.empty();
}

void FtpWork::abort() {
    stopAndJoin();
    // Added after the join, so it is the last error and needs no lock.
    m_errors.push_back(util::getMessage(msg::kDiscontinued));
}

// The caller has already taken one off retriesLeft, so the count is the total of attempts. With 3,
// the failures leave 2, 1 and 0, and the third one records the error and moves on; 0 or a negative
// count still gives one attempt.
void FtpWork::retryOrFail(int& index, int& retriesLeft, const std::string& text) {
    if (retriesLeft > 0)
        return;
    ++index;
    retriesLeft = m_setting.retryCount;
    addError(text);
    log(LOG_ERROR, text);
}

bool FtpWork::takeItem(const std::vector<std::string>& list, const bool& producerFinished,
                       const std::atomic<bool>& stop, int number, std::string& item) {
    std::unique_lock<std::mutex> guard(m_lock);
    // A finished producer does not end the stage while items are left: with two items in the list,
    // numbers 1 and 2 are still handed out and number 3 returns false.
    m_changed.wait(guard,
                   [&] { return stop || static_cast<int>(list.size()) >= number || producerFinished; });
    // The count is taken again after the producer was seen finished: an item may have come.
    if (stop || static_cast<int>(list.size()) < number)
        return false;
    // Copied under the lock, because a later push_back may move the strings of the list.
    item = list[static_cast<std::size_t>(number - 1)];
    return true;
}

void FtpWork::publish(std::vector<std::string>& list, bool& ready, const std::string& item) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        list.push_back(item);
        ready = true;
    }
    // Both later stages may sleep on this one condition variable, each with its own condition;
    // waking a single thread could reach the wrong one.
    m_changed.notify_all();
}

// Must be called without m_lock held, since addError() takes it and the mutex is not recursive.
bool FtpWork::isMissing(const std::string& path, unsigned messageId) {
    if (platform::entryExists(path))
        return false;
    const std::string text = transfer::messageWith(messageId, {path});
    log(LOG_ERROR, text);
    addError(text);
    return true;
}

void FtpWork::downloadWorker() {
    int retries = m_setting.retryCount;
    // The loop header does not advance i: a failed fetch repeats the same image until
    // retryOrFail() moves i on.
    for (int i = 1; !m_stopDownload && i <= imageCount();) {
        ImageInfo& image = *m_images[static_cast<std::size_t>(i - 1)];
        const std::string& uid = image.getAttribute(ImageAttribute::SopInstanceUid);
        // The UID becomes a file name: anything but a UID could leave the working folder.
        if (!isUsableUid(uid)) {
            const std::string text = "Invalid SOP Instance UID: [" + uid + "]";
            log(LOG_ERROR, text);
            addError(text);
            ++i;
            retries = m_setting.retryCount;
            continue;
        }
        const std::string path = m_workingFolder + uid;
        log(LOG_DEBUG, "before downloadFile: " + path);
        try {
            m_fetcher(image, path);
            log(LOG_DEBUG, "after downloadFile: " + path);
            if (!isMissing(path, msg::kNoFetchedFile)) {
                // The mode is set before publish(), since from then on the pack worker may read
                // and remove the file.
                platform::setFileMode(path, kPrivateFileMode);
                publish(m_fetched, m_downloadReady, path);
                post(kFetchStage, i);
                log(LOG_DEBUG, transfer::messageWith(msg::kCaptured, {path}));
            }
            ++i;
            retries = m_setting.retryCount;
        } catch (const std::exception& e) {
            const std::string text = std::string(e.what()) + ": " + path;
            log(LOG_ERROR, text);
            --retries;
            retryOrFail(i, retries, text);
        }
    }
    {
        // Reached after a stop as well. The ready flag frees a pack worker still waiting for a
        // first file when none was fetched, and the finished flag ends its takeItem().
        std::lock_guard<std::mutex> guard(m_lock);
        m_downloadReady = true;
        m_downloadFinished = true;
    }
    m_changed.notify_all();
}

void FtpWork::packWorker() {
    waitFor([this] { return m_downloadReady; });
    int retries = m_setting.retryCount;
    // m counts places in m_fetched, not images: when the second of three images failed, the third
    // is item 2 here.
    for (int m = 1; !m_stopPack;) {
        std::string source;
        if (!takeItem(m_fetched, m_downloadFinished, m_stopPack, m, source))
            break;
        log(LOG_DEBUG, transfer::messageWith(msg::kWillPack, {source}));
        if (isMissing(source, msg::kNoFileToPack)) {
            ++m;
            retries = m_setting.retryCount;
            continue;
        }
        const std::string archive = source + ".lzh";
        try {
            platform::lzh::packFile(source, archive);
            platform::setFileMode(archive, kPrivateFileMode);
            publish(m_archives, m_packReady, archive);
            post(kPackStage, m);
            log(LOG_DEBUG, transfer::messageWith(msg::kPacked, {source, archive}));
            // The plain file goes only once its archive is published; when packing fails it stays
            // in the working folder.
            platform::removeFile(source);
            ++m;
            retries = m_setting.retryCount;
        } catch (const std::exception& e) {
            // The reason for a failure goes to the log at each attempt; the recorded error names
            // just the two files.
            const std::string text = transfer::messageWith(msg::kPackFailed, {source, archive});
            log(LOG_ERROR, text + " " + e.what());
            --retries;
            retryOrFail(m, retries, text);
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_packReady = true;
        m_packFinished = true;
    }
    m_changed.notify_all();
}

void FtpWork::uploadWorker() {
    waitFor([this] { return m_packReady; });
    int retries = m_setting.retryCount;
    FtpMoveOptions options;
    options.tls = m_tls;
    // The transfer watches the flag itself, so stopAndJoin() can end an upload in progress instead
    // of waiting for it.
    options.cancel = &m_stopUpload;
    for (int k = 1; !m_stopUpload;) {
        std::string archive;
        if (!takeItem(m_archives, m_packFinished, m_stopUpload, k, archive))
            break;
        log(LOG_DEBUG, transfer::messageWith(msg::kWillUpload, {archive}));
        if (isMissing(archive, msg::kNoArchive)) {
            ++k;
            retries = m_setting.retryCount;
            continue;
        }
        std::string text;
        try {
            // With failIfExists false, a file of the same name on the host is replaced, so sending
            // an image again does not fail on its earlier archive.
            ftpMoveFile(archive, m_setting.host, m_setting.user, m_setting.password, m_setting.folder,
                        m_logger, false, options);
            post(kUploadStage, k);
            log(LOG_MESSAGE, transfer::messageWith(msg::kUploaded, {archive}));
            ++k;
            retries = m_setting.retryCount;
            // Skips the failure handling below, which only the two catch blocks should reach.
            continue;
        } catch (const DataReadException& e) {
            text = std::string(e.what()) + ": [" + archive + "]";
        } catch (const FileUtil::FileException& e) {
            text = e.what();
        }
        // An upload that Abort ended has not failed.
        if (m_stopUpload)
            break;
        log(LOG_ERROR, text);
        --retries;
        retryOrFail(k, retries, text);
    }
    if (m_progress) {
        std::unique_lock<std::mutex> guard(m_lock);
        const bool succeeded = m_errors.empty();
        // The lock guards just the look at m_errors and is released first, so finished() does not
        // run under it.
        guard.unlock();
        m_progress->finished(succeeded);
    }
}
