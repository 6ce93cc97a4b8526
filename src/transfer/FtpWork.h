#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/FtpConnection.h"

class ImageInfo;
class ImageInfoList;
class IniFile;
class LogWriter;
class TransferProgress;

/// The FTP transfer: every image's DICOM file is fetched into a private working folder, packed
/// into an LZH archive of its own and moved to the FTP host, by three workers that run as a
/// pipeline. They share the fetched files and the archives under one lock and wake each other
/// through a condition variable; they report only through the progress, which must queue, so
/// the dialog can join them from the user-interface thread.
class FtpWork {
public:
    /// The three stages, each with its bar: fetching, packing, uploading.
    enum Stage { kFetchStage, kPackStage, kUploadStage };

    /// The values of [FTP] "PARAMETER" after every switched-on entry.
    struct Setting {
        std::string host;
        std::string user;
        std::string password;
        std::string folder; ///< empty: no folder change
        int retryCount = 1;
        bool retryIsNumber = true;
    };
    /// Entries split on "/", fields on ",", empty parts dropped; a later switched-on entry
    /// overrides the fields it has. A missing retry count is 1, and so is one that is no number.
    static Setting parseSetting(const std::string& value);

    /// Writes an image's DICOM file to a path; throws on failure.
    using Fetcher = std::function<void(ImageInfo& image, const std::string& target)>;

    FtpWork();
    /// Stops and joins workers that still run.
    virtual ~FtpWork();
    FtpWork(const FtpWork&) = delete;
    FtpWork& operator=(const FtpWork&) = delete;

    /// The images to send (not owned), the logger and the local settings.
    void setTask(const ImageInfoList& images, LogWriter* logger, const IniFile* settings);
    /// The folder under which the private working folder is made (the profile folder).
    void setProfileFolder(const std::string& folder) { m_profileFolder = folder; }
    /// Replaces the fetch of the files (the image's source by default).
    void setFetcher(Fetcher fetcher) { m_fetcher = std::move(fetcher); }
    /// Where the workers report (not owned; null for nowhere): each stage's bar steps to the
    /// number of items it finished, and the upload worker's end is the work's end.
    void reportTo(TransferProgress* progress) { m_progress = progress; }

    /// Opening: true when the workers run; false when there is nothing to run (nothing to
    /// send, no FTP setting, no working folder), with the reason in the errors.
    bool start();
    /// Starts the workers and waits for their end: true without errors.
    bool run();
    /// The upload worker ended: every worker stopped and joined; true without errors.
    bool finish();
    /// Abort: every worker stopped (a transfer under way too) and joined; "Discontinued" is
    /// added.
    void abort();

    int imageCount() const;
    const Setting& setting() const { return m_setting; }
    /// The errors in order of occurrence; read after the workers ended.
    const std::vector<std::string>& errors() const { return m_errors; }
    const std::string& workingFolder() const { return m_workingFolder; }

private:
    void downloadWorker();
    void packWorker();
    void uploadWorker();
    /// Waits for item number (from 1) of a stage's list; false when the stage is stopped or
    /// its producer finished short of it.
    bool takeItem(const std::vector<std::string>& list, const bool& producerFinished,
                  const std::atomic<bool>& stop, int number, std::string& item);
    /// Hands an item to the next stage and wakes it.
    void publish(std::vector<std::string>& list, bool& ready, const std::string& item);
    /// Records a file that is gone when its stage comes (no retry); true when it is missing.
    bool isMissing(const std::string& path, unsigned messageId);
    /// A failed item: tried again while retries are left, else recorded and passed.
    void retryOrFail(int& index, int& retriesLeft, const std::string& text);
    void addError(const std::string& text);
    void log(int level, const std::string& text) const;
    void post(Stage stage, int position);
    /// Sets every stop and ready flag and joins the workers.
    void stopAndJoin();
    /// Waits until the predicate holds (under the lock).
    void waitFor(const std::function<bool()>& ready);
    bool makeWorkingFolder();

    std::vector<ImageInfo*> m_images;
    LogWriter* m_logger = nullptr;
    const IniFile* m_settings = nullptr;
    std::string m_profileFolder;
    std::string m_workingFolder;
    Setting m_setting;
    platform::FtpConnection::Tls m_tls = platform::FtpConnection::Tls::Off;
    Fetcher m_fetcher;
    TransferProgress* m_progress = nullptr;

    std::thread m_download;
    std::thread m_pack;
    std::thread m_upload;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_fetched;
    std::vector<std::string> m_archives;
    std::vector<std::string> m_errors;
    bool m_downloadReady = false;
    bool m_packReady = false;
    bool m_downloadFinished = false;
    bool m_packFinished = false;
    std::atomic<bool> m_stopDownload{false};
    std::atomic<bool> m_stopPack{false};
    /// Also ends an upload under way (libcurl's progress report reads it).
    std::atomic<bool> m_stopUpload{false};
};
