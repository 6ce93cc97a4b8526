// The document's own state: the target list, the settings it loads and saves (read back with
// Python's configparser), the representative-image rules, the SOP-class exclusion, the
// condition conversion and the identical-patient column against the image server stand-in.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileManager.h"
#include "core/text/TextUtil.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "mainframe/KyClientDoc.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "records/study/ImageInfo.h"
#include "records/study/ModalityInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

// Drives a KyClientDoc directly and checks both the state it keeps and the requests it sends.
// Small helpers prepare studies and network sources, a ClientApp holds the settings, and a
// ZubServerProcess answers where the outcome depends on a server. Settings go from ini text
// through loadSearchSettings() into the document and back through saveSearchSettings(); a separate
// parser then reads the result, so a mistake shared by the program's own reader and writer would
// show. The condition test reads request logs that grow during the test, so its later expectations
// repeat the earlier entries.
std::unique_ptr<StudyInfo> study(int source, const std::string& uid) {
    auto made = std::make_unique<StudyInfo>(source);
    made->setValue(StudyColumn::StudyIuid, uid);
    made->setValue(StudyColumn::PatientId, "P-" + uid);
    return made;
}

/// Section [KyClient] of the previous-value file as Python's configparser reads it, one
/// "key=value" a line, sorted by key.
std::string prevSection(const std::string& path) {
    // The path is spliced into the script as a literal, which is what the script falls back to
    // when it gets no argument. optionxform=str keeps the case of the keys, which configparser
    // would otherwise turn to lower case, and strict=False lets a repeated key pass instead of
    // raising an error.
    return kytest::runPython("import configparser,sys\n"
                             "c=configparser.RawConfigParser(strict=False)\n"
                             "c.optionxform=str\n"
                             "c.read(sys.argv[1] if len(sys.argv)>1 else '" +
                             path +
                             "',encoding='utf-8')\n"
                             "for k,v in sorted(c['KyClient'].items()): print(k+'='+v)\n")
        .out;
}

/// Two DICOMweb servers labelled A and B and two DICOM peers, DCM1 (query) and DCM2 (store only).
const char* const kNetSettings = "[DICOMWEB:1]\nQIDORS=http://127.0.0.1:9/a\nQIDOLABEL=A\nQUERY=true\n"
                                 "[DICOMWEB:2]\nQIDORS=http://127.0.0.1:9/b\nQIDOLABEL=B\nQUERY=true\n"
                                 "[DICOMWEB:3]\nQIDOLABEL=C\n";

// The DICOMweb servers are read from the application's own ini files 0 and 1, so the client must
// have been made with kNetSettings. The peers are built by hand, and only DCM1 may be queried.
void addNetSources(KyClientApp& app) {
    auto peers = std::make_unique<SCPInfoList>();
    for (const char* name : {"DCM1", "DCM2"}) {
        auto peer = std::make_unique<SCPInfo>();
        peer->name = name;
        peer->query = std::string(name) == "DCM1";
        peers->add(std::move(peer));
    }
    app.setDicomServers(std::move(peers));
    auto servers =
        std::make_unique<DicomWebList>(DicomWeb::loadSearchList(app.getIniFile(0), *app.getIniFile(1), true));
    app.setQidoServers(std::move(servers));
}

} // namespace

namespace kyclient_doc_test {

/// The WHERE texts the stand-in was asked its studies with, in order, as they travelled.
std::vector<std::string> studyWheres(const kytest::ZubServerProcess& server) {
    // Only log lines that contain this query name count, so other requests made by the same search
    // do not disturb the comparison.
    const std::string head = "SelectStudy26.sql&where=";
    std::vector<std::string> wheres;
    for (const std::string& line : server.requestLog()) {
        const std::size_t at = line.find(head);
        if (at == std::string::npos)
            continue;
        // A line "...SelectStudy26.sql&where=%20AND\tnext" gives "%20AND". When no end mark
        // follows, find_first_of() returns npos, and the count stays large enough for substr() to
        // take the rest of the line.
        const std::size_t begin = at + head.size();
        // The text ends at the next field or at the escaped line end the log gives the body.
        wheres.push_back(line.substr(begin, line.find_first_of("\t\\", begin) - begin));
    }
    return wheres;
}

/// The WHERE texts as they travel.
std::vector<std::string> sent(std::initializer_list<std::string> wheres) {
    // Expected texts are encoded rather than the logged ones decoded, so a wrong encoding on the
    // way would fail the comparison too.
    std::vector<std::string> encoded;
    for (const std::string& where : wheres)
        encoded.push_back(util::urlEncode(where));
    return encoded;
}

} // namespace kyclient_doc_test

// A study is known by its UID alone: the source it came from does not make it a different one, and
// the whole UID is compared, so "1.2.3" and "1.2.30" are two targets. Null is refused with false.
TEST(KyClientDoc, TargetListKeepsOneCopyPerStudyUid) {
    kytest::ClientApp client;
    KyClientDoc document(&client.app());
    EXPECT_FALSE(document.addTargetStudy(nullptr));
    const auto server = study(kSourceImageServer, "1.2.3");
    const auto local = study(kSourceLocalDatabase, "1.2.3");
    const auto other = study(kSourceImageServer, "1.2.30");
    EXPECT_TRUE(document.addTargetStudy(server.get()));
    EXPECT_FALSE(document.addTargetStudy(server.get())) << "the same study twice";
    EXPECT_FALSE(document.addTargetStudy(local.get())) << "the same UID from another source";
    EXPECT_TRUE(document.addTargetStudy(other.get())) << "a UID that only begins the same";
    ASSERT_EQ(document.getTargetStudies().size(), 2u);
    EXPECT_NE(document.getTargetStudies()[0], server.get()) << "a copy is kept";

    // The copy outlives the list it came from and a new search's emptying of the list.
    document.getStudies().push_back(study(kSourceImageServer, "9.9").release());
    ASSERT_TRUE(document.addTargetStudy(document.getStudies()[0]));
    document.clearSelection(true);
    EXPECT_TRUE(document.getStudies().empty());
    ASSERT_EQ(document.getTargetStudies().size(), 3u);
    EXPECT_EQ(document.getTargetStudies()[2]->getValue(StudyColumn::StudyIuid), "9.9");
    EXPECT_EQ(document.getTargetStudies()[2]->getValue(StudyColumn::PatientId), "P-9.9");
}

TEST(KyClientDoc, SettingsLoadedAndSavedBack) {
    // Each row gives the ini texts before the load, the state expected after it and the section
    // expected after the save. Keys are saved only for sources that exist: a row without a main
    // server has no HISTORY_SERVER or ServerQuery line in its result, and DICOM_SERVER and
    // QIDO_SERVER appear only with kNetSettings. In the QidoQuery row the stored B gives way to
    // the first server A, and the flag is saved as false, so the next load would take the stored
    // list.
    const struct {
        const char* description;
        std::string local;
        const char* prev;
        bool mainServer;
        bool anyPatients;
        const char* history;
        const char* dicom;
        const char* qido;
        const char* saved;              ///< [KyClient] after the save
        bool anyPatientsHidden = false; ///< the application hides the several-patients command
    } cases[] = {
        {"nothing stored: the defaults", "", "", true, true, "", "", "",
         "AnyPatients=true\nHISTORY_SERVER=\nServerQuery=true\n"},
        {"several patients are restored only when the site keeps them", "", "[KyClient]\nAnyPatients=false\n",
         false, true, "", "", "", "AnyPatients=true\n"},
        {"kept by the site", "[MODE]\nANYPATIENTSAVE=true\n", "[KyClient]\nAnyPatients=false\n", false, false,
         "", "", "", "AnyPatients=false\n"},
        {"kept by the site, but the command is not offered", "[MODE]\nANYPATIENTSAVE=true\n",
         "[KyClient]\nAnyPatients=false\n", false, true, "", "", "", "AnyPatients=true\n", true},
        {"an unknown history server stays", "", "[KyClient]\nServerQuery=false\nHISTORY_SERVER=GHOST,SUB1\n",
         true, true, "GHOST,SUB1", "", "",
         "AnyPatients=true\nHISTORY_SERVER=GHOST,SUB1\nServerQuery=false\n"},
        {"QidoQuery chooses the first server once", kNetSettings,
         "[KyClient]\nQidoQuery=true\nQIDO_SERVER=B\nDICOM_SERVER=DCM2\n", false, true, "", "DCM2", "A",
         "AnyPatients=true\nDICOM_SERVER=DCM2\nQIDO_SERVER=A\nQidoQuery=false\n"},
        {"the stored list otherwise; the first peer by default", kNetSettings,
         "[KyClient]\nQidoQuery=false\nQIDO_SERVER=B,A\n", false, true, "", "DCM1", "B,A",
         "AnyPatients=true\nDICOM_SERVER=DCM1\nQIDO_SERVER=B,A\nQidoQuery=false\n"},
    };
    for (const auto& c : cases) {
        kytest::ClientApp client(c.local, "", c.prev);
        // The hook sees each command number the application asks about; 32790 is hidden only in
        // the row that sets anyPatientsHidden.
        client.app().hidden = [&c](unsigned command) { return c.anyPatientsHidden && command == 32790; };
        // GHOST is never registered, yet its name has to survive the load and the save beside the
        // real SUB1.
        if (c.mainServer) {
            client.setMainServer("http://127.0.0.1:9/ZubServer/ZubServer.dll");
            client.addSubServer("SUB1", "http://127.0.0.1:9/ZubServer/ZubServer.dll");
        }
        if (std::string(c.local).find("DICOMWEB") != std::string::npos)
            addNetSources(client.app());
        {
            KyClientDoc document(&client.app());
            document.loadSearchSettings();
            EXPECT_EQ(document.isAnyPatients(), c.anyPatients) << c.description;
            // The switch is on by default but needs a main server: the row with no stored value
            // and a main server gives true, and the rows without a main server give false whatever
            // is stored.
            EXPECT_EQ(document.isServerQuery(),
                      c.mainServer && std::string(c.prev).find("ServerQuery=false") == std::string::npos)
                << c.description;
            EXPECT_FALSE(document.isLocalQuery()) << "no local database";
            EXPECT_EQ(document.getHistoryServerNames(), c.history) << c.description;
            EXPECT_EQ(document.getDicomServerNames(), c.dicom) << c.description;
            EXPECT_EQ(document.getQidoServerNames(), c.qido) << c.description;
            document.saveSearchSettings();
        }
        // Python reads the file and not the ini object, so the third ini file has to be written to
        // disk first.
        ASSERT_TRUE(client.app().getIniFile(2)->save());
        EXPECT_EQ(prevSection(client.prevPath()), c.saved) << c.description;
    }
}

// The text is built from what is registered at the moment of asking, not from the names as given.
// Of "SUB2,GHOST,SUB1,SUB1" the unknown GHOST drops out, SUB1 is named twice, and SUB2 is named
// although it is off line; the order differs from the one given. Of the network sources, DCM2 and
// C drop out.
TEST(KyClientDoc, DestinationTextNamesEveryChosenSource) {
    kytest::ClientApp client(std::string("[LOCALDB]\nNAME=Ward DB\n") + kNetSettings);
    client.setMainServer("http://127.0.0.1:9/ZubServer/ZubServer.dll", "");
    client.addSubServer("SUB1", "http://127.0.0.1:9/ZubServer/ZubServer.dll");
    ZubRequester& offline = client.addSubServer("SUB2", "http://127.0.0.1:9/ZubServer/ZubServer.dll");
    offline.setOffline(true);
    addNetSources(client.app());
    KyClientDoc document(&client.app());
    document.setServerQuery(true, "SUB2,GHOST,SUB1,SUB1");
    document.setDicomServers("DCM2,DCM1");
    document.setQidoServers("B,C");
    document.setLocalQuery(true);
    EXPECT_EQ(document.getSearchServerText(), "Search server: Web Server/SUB1/SUB1/SUB2/DCM1/B")
        << "no local database: the local switch names nothing; a store-only peer and a server without "
           "QIDO-RS are no search targets";
    // Switching the server off with an empty history list removes the web servers only; the DICOM
    // and QIDO choices are kept apart from it.
    document.setServerQuery(false, "");
    EXPECT_EQ(document.getSearchServerText(), "Search server: DCM1/B");

    // A local database is named by its setting, else by the message.
    client.app().setLocalDb(std::make_unique<LocalDB>(
        std::make_unique<DBManager>(nullptr, client.app().getLogger(), "DB", "DRIVER=SQLite3;Database=none;"),
        client.app().getLogger()));
    // The local switch was set before there was a database and is not set again here: registering
    // the database is enough for its name to appear, in front of the others.
    EXPECT_EQ(document.getSearchServerText(), "Search server: Ward DB/DCM1/B");
    client.app().getIniFile(1)->setValue("LOCALDB", "NAME", "");
    document.setDicomServers("");
    document.setQidoServers("");
    // The fallback name begins with a space of its own, hence the two spaces after the colon.
    EXPECT_EQ(document.getSearchServerText(), "Search server:  Local Server");
    document.setLocalQuery(false);
    EXPECT_EQ(document.getSearchServerText(), "Search server: ");
}

// The five modalities are separated by slashes, and the bracketed item counts as one. Its rule is
// stored under CR|CHEST although the item is written [Chest|CR-CHEST], so the expected index 0 for
// it covers the rule "top", which has no offset.
TEST(KyClientDoc, RepresentativeImageRulesOfTheSearchModalities) {
    kytest::ClientApp client({},
                             "[SEARCH]\nSEARCH_MODALITY=CT/MR/[Chest|CR-CHEST]/XA/US\n"
                             "[TOPIMAGE]\nCT=last|2\nMR=center|-5\nCR|CHEST=top\nXA=middle|3\nUS=top|1\n");
    KyClientDoc document(&client.app());
    document.loadSearchModalities();
    const ModalityInfoList& list = document.getSearchModalities();
    ASSERT_EQ(list.size(), 5u);
    const struct {
        const char* description;
        int count;
        int index;
    } cases[] = {
        {"last with offset 2 on 2 images", 2, 0},
        {"center with offset -5 on 4 images", 4, 0},
        {"top without a bar", 7, 0},
        {"an unknown mode", 7, 0},
        {"top with offset 1", 7, 1},
    };
    // The cases are matched to the modalities by position, so the size check above must hold
    // before this loop and a new modality needs a new row. Offsets that lead below the first image
    // give index 0: 1 - 2 for the last of 2 images, 2 - 5 for the centre of 4.
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->getRepresentativeIndex(cases[i].count), cases[i].index) << cases[i].description;
    // Counted from zero, the last of 10 images is 9, and 9 - 2 = 7. The centre of 20 images is 20
    // / 2 = 10, and 10 - 5 = 5.
    EXPECT_EQ(list[0]->getRepresentativeIndex(10), 7) << "last with offset 2 on 10 images";
    EXPECT_EQ(list[1]->getRepresentativeIndex(20), 5) << "center with offset -5 on 20 images";
}

TEST(KyClientDoc, ExcludedSopClassesLeaveAStudyWithoutSeries) {
    kytest::ClientApp client(
        "[EXCLUSION_SOP_CLASS]\nSOP_CLASS=1.2.840.10008.5.1.4.1.1.88.11//1.2.840.10008.5.1.4.1.1.104.1\n",
        "[EXCLUSION_SOP_CLASS]\nEXCLUSION_SERIES=true\n");
    KyClientDoc document(&client.app());
    // Each inner list is one series and each text in it the SOP class of one image: {{sr, ct, pdf,
    // ct}, {sr}} makes a study with a series of four images and a series of one.
    const auto makeStudy = [](const std::vector<std::vector<std::string>>& series) {
        auto made = study(kSourceImageServer, "1.9");
        for (const auto& classes : series) {
            auto* one = new SeriesInfo(made.get(), false);
            made->addChild(one);
            for (const std::string& sopClass : classes) {
                auto* image = new ImageInfo(made.get(), false, 0);
                image->setAttribute(ImageAttribute::SopClassUid, sopClass);
                one->addImage(image);
            }
        }
        return made;
    };
    const std::string sr = "1.2.840.10008.5.1.4.1.1.88.11";
    const std::string pdf = "1.2.840.10008.5.1.4.1.1.104.1";
    const std::string ct = "1.2.840.10008.5.1.4.1.1.2";

    auto excluded = makeStudy({{sr, pdf}, {pdf}});
    EXPECT_FALSE(document.excludeSopClass(excluded.get())) << "nothing loaded yet";
    document.loadExclusionSwitch();
    document.loadExcludedSopClasses();
    EXPECT_EQ(document.getExcludedSopClasses().size(), 2u) << "the empty item is skipped";
    // The same study as before the load is used, so the first call must have left its images in
    // place and only the loaded switch and list make the difference.
    ASSERT_TRUE(document.excludeSopClass(excluded.get()));
    EXPECT_EQ(excluded->getSeries(0), nullptr) << "every image excluded: no series left";

    auto mixed = makeStudy({{sr, ct, pdf, ct}, {sr}});
    ASSERT_TRUE(document.excludeSopClass(mixed.get()));
    ASSERT_NE(mixed->getSeries(0), nullptr);
    // Four images less the SR and the PDF leave the two CT images. The second series held only an
    // SR and is gone, and the study's image count column follows the images that remain.
    EXPECT_EQ(mixed->getSeries(0)->getImageCount(), 2);
    EXPECT_EQ(mixed->getSeries(1), nullptr);
    EXPECT_EQ(mixed->getValue(StudyColumn::ImageCount), "2");
}

TEST(KyClientDoc, ConditionConversionFromTheServersFile) {
    kytest::ZubServerProcess server;
    std::filesystem::create_directories(server.dataFolder() + "profiles");
    kytest::ClientApp client;
    ZubRequester& main = client.setMainServer(server.url());
    KyClientDoc document(&client.app());
    // The column appears twice and the two values differ, so one text shows both the repeated
    // replacement and a key that matches a value.
    const std::string where = " AND (StudyInfo.Modality = 'CT') AND (StudyInfo.Modality = 'MR')";
    EXPECT_EQ(document.convertCondition(main, where), where) << "no Condition.ini on the server";
    kytest::writeFile(server.dataFolder() + "profiles/Condition.ini",
                      "[CONVERT]\nStudyInfo.Modality=StudyInfo.Modality_Code\nMR=MR2\n[OTHER]\nCT=XX\n");
    // StudyInfo.Modality becomes StudyInfo.Modality_Code at both places, then MR becomes MR2.
    // Scanning the result again would find the first key inside its own replacement and append
    // _Code once more. CT stays as it is, because its entry is in a section other than CONVERT.
    EXPECT_EQ(document.convertCondition(main, where),
              " AND (StudyInfo.Modality_Code = 'CT') AND (StudyInfo.Modality_Code = 'MR2')")
        << "a key found twice is replaced at both places, keys in file order, the result never rescanned";
    EXPECT_EQ(document.convertCondition(main, ""), "");
    server.stop();
    // The unchanged text shows that the file read earlier is not kept for later conversions;
    // likewise the first call, which found no file, did not stop the second from finding one.
    EXPECT_EQ(document.convertCondition(main, where), where) << "the file cannot be had";
}

TEST(KyClientDoc, IdenticalPatientColumnFromTheServersLinks) {
    kytest::ZubServerProcess server;
    // G1 has three links but only two patients, out of order and with B2 repeated, so the expected
    // "A1,B2" needs both sorting and removal of duplicates.
    server.seed(
        "INSERT INTO PatientRefInfo VALUES ('B2', 'H1', 'G1'), ('A1', 'H2', 'G1'), ('B2', 'H3', 'G1'),"
        " ('C3', 'H1', 'G2');");
    for (const bool on : {false, true}) {
        kytest::ClientApp client(on ? "[STUDYLIST]\nUSE_IDENTICAL_PATIENT_COL=true\n" : "");
        client.setMainServer(server.url());
        KyClientDoc document(&client.app());
        const struct {
            int source;
            const char* group;
            const char* column;
        } rows[] = {
            {kSourceImageServer, "G1", "A1,B2"},
            {kSourceImageServer, "G2", "C3"},
            {kSourceImageServer, "G9", ""},
            {kSourceImageServer, "", "untouched"},
            {kSourceLocalDatabase, "G1", "untouched"},
        };
        for (const auto& row : rows) {
            auto made = study(row.source, row.group);
            made->setValue(StudyColumn::GroupId, row.group);
            // The marker tells a column that was written with an empty text, as for the unknown
            // group G9, from one that was not written at all, as for a study without a group or
            // from the local database.
            made->setValue(StudyColumn::Reserve1, "untouched");
            document.getStudies().push_back(made.release());
        }
        // Success is also expected with the setting off, when no row may change.
        EXPECT_TRUE(document.setIdenticalPatientColumn());
        for (std::size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(document.getStudies()[i]->getValue(StudyColumn::Reserve1),
                      on ? rows[i].column : "untouched")
                << on << " row " << i;
    }
}

TEST(KyClientDoc, ConditionsOfEveryServer) {
    // One stand-in for the main server, one for the chosen history server, and one behind the
    // history servers that are off line or not chosen, so that each one's requests are its own.
    kytest::ZubServerProcess mainServer;
    kytest::ZubServerProcess chosenServer;
    kytest::ZubServerProcess unaskedServer;
    kytest::ClientApp client;
    ZubRequester& main = client.setMainServer(mainServer.url());
    ZubRequester& chosen = client.addSubServer("SUB1", chosenServer.url());
    ZubRequester& offline = client.addSubServer("SUB2", unaskedServer.url());
    client.addSubServer("SUB3", unaskedServer.url());
    offline.setOffline(true);
    KyClientDoc document(&client.app());
    const std::string x = " AND (PatientInfo.Patient_ID = 'x')";
    const std::string y = " AND (PatientInfo.Patient_ID = 'y')";
    const std::string z = " AND (PatientInfo.Patient_ID = 'z')";

    document.setServerQuery(false, "SUB1,SUB2");
    document.setServerConditionForAll(x);
    EXPECT_TRUE(document.isConditionsChanged());
    ASSERT_TRUE(document.doSearch());
    EXPECT_EQ(kyclient_doc_test::studyWheres(mainServer), std::vector<std::string>{})
        << "the server switch is off";
    EXPECT_EQ(kyclient_doc_test::studyWheres(chosenServer), kyclient_doc_test::sent({x}));

    document.setServerQuery(true, "SUB1");
    document.setServerConditionForAll(y);
    ASSERT_TRUE(document.doSearch());
    EXPECT_EQ(kyclient_doc_test::studyWheres(mainServer), kyclient_doc_test::sent({y}));
    // The log still holds x from the first search, so this search adds just y.
    EXPECT_EQ(kyclient_doc_test::studyWheres(chosenServer), kyclient_doc_test::sent({x, y}));

    document.setLocalCondition("a");
    document.clearConditions();
    EXPECT_FALSE(document.isConditionsChanged());
    document.setServerSecondCondition(main, z);
    document.setServerPatientIds(main, {"1", "2"});
    EXPECT_FALSE(document.isConditionsChanged()) << "neither the second condition nor the IDs count";
    // A search with nothing to ask still reports success, and the logs are as long as before.
    ASSERT_TRUE(document.doSearch());
    EXPECT_EQ(kyclient_doc_test::studyWheres(mainServer), kyclient_doc_test::sent({y}))
        << "nothing set: nobody asked";
    // A condition for the history server alone: the main server's was cleared.
    document.setServerCondition(chosen, z);
    ASSERT_TRUE(document.doSearch());
    // Now that SUB1 has a condition, the main server is asked as well, because its switch is still
    // on. Its own condition was cleared, so it gets an empty WHERE; the second condition and the
    // patient IDs set above do not show in that text.
    EXPECT_EQ(kyclient_doc_test::studyWheres(mainServer), kyclient_doc_test::sent({y, ""}));
    EXPECT_EQ(kyclient_doc_test::studyWheres(chosenServer), kyclient_doc_test::sent({x, y, z}));
    EXPECT_EQ(kyclient_doc_test::studyWheres(unaskedServer), std::vector<std::string>{})
        << "off line or not chosen";
}
