// Reading many DICOM files under a progress dialog: the folder walk, the worker and its cancel,
// the study ends, and the files that are skipped, on DCMTK-made fixtures.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/files/LogWriter.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "shell/DicomFileImportUtil.h"
#include "shell/StartupModeHome.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

/// The dialog the last EventView opened.
std::atomic<ProgressDlg*> g_openDialog{nullptr};

/// A small image (2 x 2, 16 bits) of a study, or without its pixels.
std::string imageDump(const kytest::TempDir& dir, const std::string& studyUid, const std::string& sop,
                      bool pixels) {
    // The text is in the dump format of DCMTK's dump2dcm, where brackets hold a literal value and
    // "=" a name to look up. The caller's sop becomes the SOP instance UID, which the import later
    // reads back.
    std::string dump =
        "(0002,0010) UI =LittleEndianExplicit\n(0008,0016) UI =CTImageStorage\n(0008,0018) UI [" + sop +
        "]\n(0020,000d) UI [" + studyUid +
        "]\n(0028,0002) US 1\n(0028,0010) US 2\n(0028,0011) US 2\n(0028,0100) US 16\n"
        "(0028,0101) US 16\n(0028,0102) US 15\n(0028,0103) US 0\n";
    if (pixels) {
        // 2 x 2 pixels of 16 bits are 8 bytes, the length of this string. For pixel data, "="
        // names a file to load, so px.raw must still exist when the dump is converted.
        kytest::writeFile(dir.file("px.raw"), std::string(8, '\1'));
        dump += "(7fe0,0010) OW =" + dir.file("px.raw") + "\n";
    }
    return dump;
}

/// Records what the import does with each file.
class RecordingImport : public DicomFileImportUtil {
public:
    RecordingImport(LogWriter* logger, bool lenient)
        : DicomFileImportUtil(dicomfix::dictionary(), logger, false, lenient) {}
    void onStudyEnd(const std::string& studyUid, int imageCount) override {
        studyEnds.push_back(studyUid + ":" + std::to_string(imageCount));
    }
    // The name is recorded before the hook and the answer, so a refused file still appears in
    // imported. The hook runs inside the call and can hold the file's turn open, which the cancel
    // test uses.
    bool importFile(SFDicomFile& file, const std::string& path) override {
        imported.push_back(std::filesystem::path(path).filename().string());
        if (during) {
            during();
        }
        // Refusal goes by the SOP instance UID. makeImage sets it to the file name, so a test can
        // refuse a file by its name.
        return file.getString(tags::kSOPInstanceUID) != refuse;
    }
    std::vector<std::string> imported;
    std::vector<std::string> studyEnds;
    std::string refuse;
    std::function<void()> during;
};

/// A view that keeps the order of the dialogs and can cancel from the user-interface thread.
class EventView : public ProgressView {
public:
    // The events are kept by reference because the view belongs to the dialog and is gone when the
    // test looks at them. The list must outlive the import.
    EventView(std::vector<std::string>& events, std::function<bool()> cancelWhen)
        : m_events(events), m_cancelWhen(std::move(cancelWhen)) {}
    void open(ProgressDlg& dialog, const std::string& title, int itemCount) override {
        m_dialog = &dialog;
        // The global lets a hook on the worker's side, which is given no dialog, wait for the
        // cancel request.
        g_openDialog = &dialog;
        m_events.push_back("open " + title + " " + std::to_string(itemCount));
    }
    void setPosition(int position) override { m_position = position; }
    void pump(std::chrono::milliseconds timeout) override {
        if (m_cancelWhen && m_cancelWhen()) {
            // The condition is cleared before the request, so that one view asks for a cancel at
            // most once.
            m_cancelWhen = {};
            m_dialog->requestCancel();
            return;
        }
        // Sleeping a quarter of the timeout keeps the caller's loop turning without spinning, so
        // the cancel condition is looked at again soon.
        std::this_thread::sleep_for(timeout / 4);
    }
    void close(int result) override {
        m_events.push_back("close " + std::to_string(result) + " at " + std::to_string(m_position));
    }

private:
    std::vector<std::string>& m_events;
    std::function<bool()> m_cancelWhen;
    ProgressDlg* m_dialog = nullptr;
    // Stays -1 until a position is reported, which tells a run without progress from one that
    // stopped at item 0.
    int m_position = -1;
};

class DicomFileImportTest : public testing::Test {
protected:
    void makeImage(const std::string& relative, const std::string& studyUid, bool pixels = true) {
        const std::filesystem::path target = std::filesystem::path(tree.path()) / relative;
        std::filesystem::create_directories(target.parent_path());
        // The file is built in scratch and then renamed into the tree, so the px.raw and other
        // by-products of the conversion do not turn up in the folder that the import walks.
        ASSERT_TRUE(dicomfix::makeFromDump(
            scratch, imageDump(scratch, studyUid, target.filename().string(), pixels), "made.dcm"));
        std::filesystem::rename(scratch.file("made.dcm"), target);
    }

    kytest::TempDir tree;
    kytest::TempDir scratch;
};

} // namespace

TEST_F(DicomFileImportTest, ReadsAFoldersOwnFilesBeforeItsSubfoldersAndEndsEachStudy) {
    // The files are made out of order, so the expected a, b, c, d comes from the walk and not from
    // the order of creation.
    makeImage("sub/c", "1.2.4");
    makeImage("b", "1.2.3");
    makeImage("a", "1.2.3");
    makeImage("sub/deeper/d", "1.2.4");
    // A link back to the top would walk for ever if links to folders were followed.
    std::filesystem::create_directory_symlink(tree.path(), tree.file("sub/loop"));

    std::vector<std::string> events;
    RecordingImport reader(nullptr, false);
    // The folder is passed without its closing separator, where the other tests keep it; both
    // forms must work.
    reader.addPath(tree.path().substr(0, tree.path().size() - 1));
    EXPECT_TRUE(reader.import([&] { return std::make_unique<EventView>(events, nullptr); }));
    EXPECT_EQ(reader.imported, (std::vector<std::string>{"a", "b", "c", "d"}));
    // A study ends when a file of another study follows: c, of 1.2.4, closes 1.2.3 with its two
    // images. Positions count from zero, so four files close at 3.
    EXPECT_EQ(reader.studyEnds, (std::vector<std::string>{"1.2.3:2"})) << "the last study has no follower";
    EXPECT_EQ(events, (std::vector<std::string>{"open Reading images 4", "close 1 at 3"}));
}

TEST_F(DicomFileImportTest, TakesInRegularFilesOnly) {
    makeImage("a", "1.2.3");
    // The link's target is relative to the link's own folder. A link to a regular file is taken
    // in, though links to folders are not followed.
    std::filesystem::create_symlink("a", tree.file("b-link"));
    ASSERT_EQ(::mkfifo(tree.file("fifo").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and the copy stops one byte short, so the socket path is terminated
    // at any length. Binding is enough to create the socket's entry in the folder.
    std::strncpy(address.sun_path, tree.file("socket").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> files;
    DicomFileImportUtil::walk(tree.path(), files);
    ::close(listener);
    EXPECT_EQ(files, (std::vector<std::string>{tree.file("a"), tree.file("b-link")}));

    // A FIFO named to the reader itself answers at once: an open that waited for a writer held
    // the import's worker, and a Cancel the client with it.
    bool opened = true;
    // The opening runs under a helper that reports whether it came back without anyone writing to
    // the FIFO. As opened starts out true, the false checked below must come from the reader's own
    // answer.
    EXPECT_TRUE(startup_mode_home::returnsUnaided(
        {tree.file("fifo")},
        [&] { return SFDicomFile(dicomfix::dictionary()).open(nullptr, tree.file("fifo"), false, nullptr); },
        opened));
    EXPECT_FALSE(opened);
}

TEST_F(DicomFileImportTest, SkipsWhatIsNotAReadableImageUnlessLenient) {
    makeImage("1-image", "1.2.3");
    kytest::writeFile(tree.file("2-text"), "not a DICOM file");
    makeImage("3-no-pixels", "1.2.3", false);
    // A report has no pixel data either, yet it is imported in both modes: the pixel rule applies
    // to image classes.
    ASSERT_TRUE(
        dicomfix::makeFromDump(scratch,
                               "(0002,0010) UI =LittleEndianExplicit\n(0008,0016) UI "
                               "=EncapsulatedPDFStorage\n(0008,0018) UI [4-report]\n(0020,000d) UI [1.2.3]\n",
                               "report.dcm"));
    std::filesystem::rename(scratch.file("report.dcm"), tree.file("4-report"));
    makeImage("5-refused", "1.2.3");

    // Both modes hand the same three files to importFile; lenient changes the count and the log.
    // The strict run counts the text, the image without pixels and the refused file, which makes
    // 3, the lenient one just the refused file. All five count as read.
    const struct {
        bool lenient;
        int skipped;
    } cases[] = {{false, 3}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lenient);
        kytest::TempDir logDir;
        auto logger = std::make_unique<LogWriter>(LOG_DEBUG, logDir.path().c_str(), "import", 0);
        RecordingImport reader(logger.get(), c.lenient);
        reader.refuse = "5-refused";
        reader.addPath(tree.path());
        EXPECT_TRUE(reader.import()) << "a skipped file does not fail the import";
        EXPECT_EQ(reader.imported, (std::vector<std::string>{"1-image", "4-report", "5-refused"}));
        // The name is fetched while the logger exists. Destroying the logger then finishes the
        // file before it is read, so the reader, which was given the raw pointer, must not import
        // after this.
        const std::string logFile = logger->currentFile();
        logger.reset();
        const std::string log = kytest::readFile(logFile);
        EXPECT_NE(log.find(std::to_string(c.skipped) + " skipped of 5 read"), std::string::npos) << log;
        EXPECT_EQ(log.find("2-text: not a DICOM file") != std::string::npos, !c.lenient) << log;
        EXPECT_EQ(log.find("3-no-pixels: an image without pixel data") != std::string::npos, !c.lenient)
            << log;
        EXPECT_NE(log.find("5-refused: refused"), std::string::npos) << log;
    }
}

// A file that cannot be opened when its turn comes (gone since the walk, or not ours to read)
// is counted and logged as such, not as a file that is not DICOM.
TEST_F(DicomFileImportTest, AFileThatCannotBeReadIsNotCalledNotDicom) {
    makeImage("1-image", "1.2.3");
    makeImage("2-moved-away", "1.2.3");
    makeImage("3-closed", "1.2.3");
    kytest::writeFile(tree.file("4-text"), "not a DICOM file");
    ASSERT_EQ(::chmod(tree.file("3-closed").c_str(), 0), 0);
    const bool rightsHold = ::geteuid() != 0; // the superuser reads it anyway
    kytest::TempDir logDir;
    auto logger = std::make_unique<LogWriter>(LOG_DEBUG, logDir.path().c_str(), "import", 0);
    RecordingImport reader(logger.get(), false);
    // The hook runs while 1-image is being imported. The walk has already listed 2-moved-away by
    // then, so the file vanishes between the listing and its turn. Removing it again at a later
    // call does no harm.
    reader.during = [&] { std::filesystem::remove(tree.file("2-moved-away")); };
    reader.addPath(tree.path());
    EXPECT_TRUE(reader.import());
    // For an ordinary user the moved and the closed file are unreadable, which with the text file
    // makes 3 skipped. The superuser can read the closed one, leaving 1 and 2.
    EXPECT_EQ(reader.tally().unreadable, rightsHold ? 2 : 1);
    EXPECT_EQ(reader.tally().notDicom, 1);
    EXPECT_EQ(reader.tally().skipped(), rightsHold ? 3 : 2);
    const std::string logFile = logger->currentFile();
    logger.reset();
    const std::string log = kytest::readFile(logFile);
    EXPECT_NE(log.find("2-moved-away: cannot be read: No such file or directory"), std::string::npos) << log;
    EXPECT_EQ(log.find("3-closed: cannot be read: Permission denied") != std::string::npos, rightsHold)
        << log;
    EXPECT_NE(log.find("4-text: not a DICOM file"), std::string::npos) << log;
}

TEST_F(DicomFileImportTest, AnEmptyFolderShowsNoDialogAndACancelStopsTheLaterFolders) {
    kytest::TempDir empty;
    kytest::TempDir second;
    makeImage("a", "1.2.3");
    makeImage("b", "1.2.3");
    std::filesystem::copy_file(tree.file("a"), second.file("x"));

    std::vector<std::string> events;
    {
        RecordingImport reader(nullptr, false);
        reader.addPath(empty.path());
        reader.addPath(tree.path());
        reader.addPath(second.path());
        EXPECT_TRUE(reader.import([&] { return std::make_unique<EventView>(events, nullptr); }));
        // Each added folder has a dialog of its own and counts from zero again: two files close at
        // 1, one file at 0. The empty folder leaves no event.
        EXPECT_EQ(events, (std::vector<std::string>{"open Reading images 2", "close 1 at 1",
                                                    "open Reading images 1", "close 1 at 0"}));
    }
    events.clear();
    RecordingImport reader(nullptr, false);
    // Atomic because the hook sets it while the view polls it from the user-interface thread.
    std::atomic<bool> reading{false};
    reader.during = [&reading] {
        reading = true;
        // The first file stays busy until the cancel arrives, and the view cancels only once that
        // file is being read. Each side waits for the other, so the cancel surely falls within
        // file "a", whatever the machine's speed.
        while (!g_openDialog.load()->isCancelRequested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    reader.addPath(tree.path());
    reader.addPath(second.path());
    EXPECT_FALSE(
        reader.import([&] { return std::make_unique<EventView>(events, [&] { return reading.load(); }); }));
    ASSERT_EQ(events.size(), 2u) << "the second folder is never read";
    EXPECT_EQ(events.front(), "open Reading images 2");
    EXPECT_EQ(events.back(), "close 2 at 0") << "the running file is read to its end";
    EXPECT_EQ(reader.imported, (std::vector<std::string>{"a"}));
}

TEST(ProgressDlgTest, ACancelLetsTheRunningItemFinishAndStartsNoOther) {
    std::atomic<int> running{-1};
    std::vector<int> ran;
    std::vector<std::string> events;
    ProgressDlg dialog(std::make_unique<EventView>(events, [&] { return running == 4; }));
    // The dialog passes its context pointer on untouched, which is how the task reaches the dialog
    // it runs under.
    dialog.setTask("Deleting", 10, &dialog, [&](int item, void* context) {
        running = item;
        ran.push_back(item);
        if (item == 4) {
            // Busy until the user interface asks to stop: the cancel must wait for this item.
            auto* self = static_cast<ProgressDlg*>(context);
            while (!self->isCancelRequested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The extra time after the request would expose a dialog that returned at once: item 4
            // would not yet be finished or reported.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return true;
    });
    EXPECT_EQ(dialog.doModal(), ProgressDlg::kIdCancel);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    // After a cancel the stop index is the first item not started, here 5, as item 4 ran to its
    // end.
    EXPECT_EQ(dialog.stopIndex(), 5);
    EXPECT_EQ(dialog.position(), 4) << "the finished item is reported before the end";
    EXPECT_EQ(events.back(), "close 2 at 4");
}

TEST(ProgressDlgTest, AFailingItemEndsWithCancelAndUnseenRunsEndWithOk) {
    // A failing item is itself the stop index: with failAt 2, items 0 and 1 pass and the result is
    // 2. A failAt of -1 matches no item, so the run completes and the index stays -1. No view is
    // given here, so the dialog must also work without one.
    const struct {
        int failAt;
        int result;
        int stopIndex;
    } cases[] = {
        {-1, ProgressDlg::kIdOk, -1}, {0, ProgressDlg::kIdCancel, 0}, {2, ProgressDlg::kIdCancel, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        ProgressDlg dialog;
        dialog.setTask("Work", 3, nullptr, [&](int item, void*) { return item != c.failAt; });
        EXPECT_EQ(dialog.doModal(), c.result);
        EXPECT_EQ(dialog.stopIndex(), c.stopIndex);
    }
}
