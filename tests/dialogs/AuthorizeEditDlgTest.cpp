// The user edit dialog on its plain class: every rights box against its mask bit (and what
// saveUserAuthorize makes of it, read by Python's configparser), several users with values
// that differ, the DICOM-save controls and their enabling rules, names and levels.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UserServerSupport.h"
#include "appbase/LoginInfo.h"
#include "dialogs/AuthorizeEditDlg.h"

namespace authorize_edit_dlg_test {

using dialogs::AuthorizeEditDlg;
using dialogtest::ScriptedBoxes;
using Dlg = AuthorizeEditDlg;

// Makes a record with exactly the rights given; fields not set here keep the defaults of
// LoginInfo, which several tests rely on for the second user.
std::unique_ptr<LoginInfo> user(const std::string& id, std::int32_t role, std::uint32_t rights) {
    auto record = std::make_unique<LoginInfo>(nullptr, nullptr);
    record->userId = id;
    record->userName = "Name " + id;
    record->role = role;
    record->rights = rights;
    return record;
}

/// Neither transfer bit set counts as a default the dialog fills in; tests that look at other
/// bits start from "transfer off" so the record stays as given.
constexpr std::uint32_t kOffSend = 0x20000000;

class AuthorizeEditDlgTest : public ::testing::Test {
protected:
    // Turns the optional features on before any dialog exists, so that each test starts from the
    // same settings. A test that needs another setting writes it before it opens the dialog.
    AuthorizeEditDlgTest() {
        for (const char* key : {"STAFFSTUDY", "ATTACH", "READJUDGE", "STUDYSCENE", "MAILSEND", "ROUND",
                                "VIEW_INSPECTION", "USE_ANTDB", "USE_STUDY_COMMENT"})
            stores.common.setValue("OPTION", key, "true");
        stores.common.setValue("OPTION", "EXCLUDED_AETITLES", "CT01");
        stores.local.setValue("OPTION", "USE_HIS_ORDER", "true");
    }
    // The users must be set before init, which fills the controls from them. The dialog writes its
    // results into the records of the caller, so these have to outlive it.
    std::unique_ptr<Dlg> open(const std::vector<LoginInfo*>& users) {
        auto dlg = std::make_unique<Dlg>(stores.context);
        dlg->setUsers(users);
        dlg->init();
        return dlg;
    }
    // Tells the third state of a box, shown when the edited users differ, from plain unchecked.
    // The ID must belong to an existing control.
    static bool undecided(const Dlg& dlg, int id) { return dlg.controls.find(id)->indeterminate; }

    dialogtest::Stores stores;
};

TEST_F(AuthorizeEditDlgTest, EachRightsBoxShowsAndStoresItsBit) {
    for (const Dlg::RightsBox& box : Dlg::rightsBoxes()) {
        SCOPED_TRACE(box.id);
        // Exactly one bit is under test; kOffSend is added so that no transfer default changes the
        // rights. A box on the kOffSend bit is therefore expected to be checked as well in the
        // loop below.
        auto record = user("u1", kRoleGeneral, box.bit | kOffSend);
        record->dicomSaveMode = 1; // a mode of the combo: 2319 and 2321 show their bits
        auto dlg = open({record.get()});
        for (const Dlg::RightsBox& other : Dlg::rightsBoxes())
            EXPECT_EQ(dlg->controls.isChecked(other.id), other.id == box.id || other.bit == kOffSend)
                << other.id;
        // Bit 0x80000000 is clear in these records, and this box shows the opposite of its bit, so
        // it is checked without being named in the rights.
        EXPECT_TRUE(dlg->controls.isChecked(Dlg::kListOutput));
        // Turned off through the state the user sees, the bit goes.
        dlg->controls.setChecked(box.id, false);
        dlg->command(1);
        ASSERT_TRUE(dlg->isEnded());
        if (box.bit != kOffSend) { // 2334 unchecked sets that one again
            EXPECT_EQ(record->rights & box.bit, 0u);
        }
    }
}

TEST_F(AuthorizeEditDlgTest, TransferAndListOutputBoxesDecideTheirOwnBits) {
    struct Case {
        std::uint32_t rights;
        bool sendChecked;       ///< 2334 as shown
        bool listChecked;       ///< 2335 as shown
        std::uint32_t afterAll; ///< rights after OK with both boxes flipped
    };
    // Transfer uses two bits, 0x40000000 for on and 0x20000000 for off, and OK leaves just one of
    // them set. The list bit 0x80000000 means off. First row: transfer on and list on, both
    // flipped, give 0x20000000 | 0x80000000. With neither transfer bit, the default is on if the
    // DICOM-save bit 0x2 is set, otherwise off.
    const Case cases[] = {
        {0x40000000, true, true, 0x20000000 | 0x80000000},
        {0x20000000, false, true, 0x40000000 | 0x80000000},
        {0x20000000 | 0x80000000, false, false, 0x40000000},
        {0x2, true, true, 0x2 | 0x20000000 | 0x80000000}, // the transfer default: DICOM save
        {0x0, false, true, 0x40000000 | 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights);
        auto record = user("u1", kRoleGeneral, c.rights);
        auto dlg = open({record.get()});
        EXPECT_EQ(dlg->controls.isChecked(Dlg::kSendDicom), c.sendChecked);
        EXPECT_EQ(dlg->controls.isChecked(Dlg::kListOutput), c.listChecked);
        dlg->click(Dlg::kSendDicom);
        dlg->click(Dlg::kListOutput);
        dlg->command(1);
        EXPECT_EQ(record->rights, c.afterAll);
    }
}

TEST_F(AuthorizeEditDlgTest, TheTransferDefaultFollowsTheOldRightWhenTheSettingsSaySo) {
    // With this setting the default for a record without a transfer bit comes from 0x2000000 and
    // no longer from 0x2. So the first user gets transfer on, and the second gets it off although
    // its DICOM-save bit is set.
    stores.common.setValue("OPTION", "SENDDICOM_AUTHORITY", "true");
    auto withOld = user("a", kRoleGeneral, 0x2000000);
    auto withSave = user("b", kRoleGeneral, 0x2);
    auto dlg = open({withOld.get(), withSave.get()});
    // Command 2 is Cancel. The defaults are in the records all the same, since the dialog fills
    // them in before the user decides anything.
    dlg->command(2);
    EXPECT_EQ(withOld->rights, 0x2000000u | 0x40000000u) << "kept after Cancel";
    EXPECT_EQ(withSave->rights, 0x2u | 0x20000000u);
}

TEST_F(AuthorizeEditDlgTest, SavedRightsReadBackThroughTheRightsFile) {
    dialogtest::ServerClient client;
    client.serve("KyAuthorize.ini", "[Authorize]\r\n");
    // These three bits are the ones the rights file names when they are clear: set, they leave no
    // word, and once the clicks below clear them they come out as nopreset, hideMenu and fixedBar.
    auto record = user("u1", kRoleGeneral, 0x800 | 0x10000 | 0x20000 | kOffSend);
    Dlg dlg(client.context);
    dlg.setUsers({record.get()});
    dlg.init();
    for (const int id : {2026, 2205, 2207})
        dlg.click(id); // the three boxes stored by the words for a clear bit
    dlg.click(Dlg::kListOutput);
    dlg.click(2057);
    dlg.command(1);
    ASSERT_TRUE(saveUserAuthorize(&client.requester, {record.get()}));
    const std::string parsed = dialogtest::configParser(client.served("KyAuthorize.ini"));
    // off_senddicom comes from kOffSend, non_list_output from the click on the list box and print
    // from box 2057. The line end is part of the text searched for, so no further word may follow.
    EXPECT_NE(
        parsed.find("Authorize.u1=general,print,nopreset,hideMenu,fixedBar,off_senddicom,non_list_output\n"),
        std::string::npos)
        << parsed;
}

TEST_F(AuthorizeEditDlgTest, SeveralUsersKeepWhatTheyDifferIn) {
    // The two records differ in level, print, list output, shutter save and the kind of annotation
    // save, and agree in the rest. Whatever differs must come up undecided, and the search box,
    // where they agree, must not.
    auto printer = user("a", kRoleGeneral, 0x200 | kOffSend);
    auto other = user("b", kRoleAdmin, kOffSend | 0x80000000);
    printer->useShutterSave = true;
    printer->useAntAutoSave = false;
    auto dlg = open({printer.get(), other.get()});
    EXPECT_TRUE(undecided(*dlg, 2057)) << "print";
    EXPECT_TRUE(undecided(*dlg, Dlg::kListOutput));
    EXPECT_TRUE(undecided(*dlg, Dlg::kShutterSave));
    EXPECT_FALSE(undecided(*dlg, Dlg::kSearch));
    // An index of -1 means that no button of the group is chosen, as the levels of the two users
    // differ.
    EXPECT_EQ(
        dlg->controls.radioIndex({Dlg::kAdmin, Dlg::kGeneral, Dlg::kEngineer, Dlg::kStudent, Dlg::kGuest}),
        -1);
    EXPECT_EQ(dlg->controls.radioIndex({Dlg::kAutoSave, Dlg::kManualSave}), -1);
    // One name cannot serve two users, so the field is closed as soon as several are edited.
    EXPECT_FALSE(dlg->controls.isEnabled(Dlg::kName));
    // OK on an untouched dialog must write back each user's own value for everything undecided. If
    // an undecided box counted as unchecked, the first user would lose print here.
    dlg->command(1);
    EXPECT_EQ(printer->role, kRoleGeneral);
    EXPECT_EQ(other->role, kRoleAdmin);
    EXPECT_EQ(printer->rights, 0x200u | kOffSend);
    EXPECT_EQ(other->rights, kOffSend | 0x80000000u);
    EXPECT_TRUE(printer->useShutterSave);
    EXPECT_FALSE(other->useShutterSave);
    EXPECT_FALSE(printer->useAntAutoSave);
    EXPECT_TRUE(other->useAntAutoSave);
    EXPECT_FALSE(printer->modified) << "only a name marks a record";

    // Clicked until checked (unchecked, checked, undecided order), print goes to both.
    auto again = open({printer.get(), other.get()});
    // Two clicks are needed, because the first one leads from undecided to unchecked and only the
    // second to checked. From then on the box holds a real value, which OK writes to both records.
    again->click(2057);
    EXPECT_FALSE(undecided(*again, 2057));
    EXPECT_FALSE(again->controls.isChecked(2057));
    again->click(2057);
    EXPECT_TRUE(again->controls.isChecked(2057));
    again->command(1);
    EXPECT_NE(other->rights & 0x200u, 0u);
    EXPECT_NE(printer->rights & 0x200u, 0u);
}

TEST_F(AuthorizeEditDlgTest, ReportGroupsAndTheSaveModeShowAsTheFirstUserHasThem) {
    // Set in the reverse of the key order on purpose: the combo must list card before rad, after
    // the fixed first item "(none)".
    stores.common.setValue("REPORT_GROUP", "GROUP:rad", "Radiology");
    stores.common.setValue("REPORT_GROUP", "GROUP:card", "Cardiology");
    auto lost = user("a", kRoleGeneral, kOffSend);
    // No setting names this group, so the combo falls back to item 0, and OK then stores an empty
    // group. The save mode behaves differently: an unknown mode selects no item at all, and OK
    // leaves it alone.
    lost->report = "gone";
    lost->dicomSaveMode = 5; // a mode the combo does not show
    auto dlg = open({lost.get()});
    EXPECT_EQ(dlg->controls.items(Dlg::kReportGroup),
              (std::vector<std::string>{"(none)", "Cardiology", "Radiology"}))
        << "the groups in key order";
    EXPECT_EQ(dlg->controls.selection(Dlg::kReportGroup), 0);
    EXPECT_EQ(dlg->controls.selection(Dlg::kSaveMode), -1);
    dlg->command(1);
    EXPECT_EQ(lost->report, "");
    EXPECT_EQ(lost->dicomSaveMode, 5) << "no item chosen keeps the mode";

    auto card = user("b", kRoleGeneral, kOffSend);
    card->report = "card";
    dlg = open({card.get()});
    // Item 0 is "(none)", item 1 is card and item 2 is rad.
    EXPECT_EQ(dlg->controls.selection(Dlg::kReportGroup), 1);
    // The first record has group card and the other has none by now, so no item is chosen, and OK
    // must keep card.
    auto both = open({card.get(), lost.get()});
    EXPECT_EQ(both->controls.selection(Dlg::kReportGroup), -1);
    both->command(1);
    EXPECT_EQ(card->report, "card");

    // A new user shows the group of the record given, or none when it names no group.
    for (const auto& [report, item] : std::vector<std::pair<std::string, int>>{{"rad", 2}, {"gone", 0}}) {
        auto fresh = user("new", kRoleGeneral, kOffSend);
        fresh->report = report;
        Dlg added(stores.context);
        // setNewUser takes the place of setUsers here, and it too must come before init. The
        // record's group still decides the item shown.
        added.setNewUser(fresh.get());
        added.init();
        EXPECT_EQ(added.controls.selection(Dlg::kReportGroup), item) << report;
    }
}

TEST_F(AuthorizeEditDlgTest, ModeChoiceTurnsTheShortcutOffAndShowsThePublisher) {
    auto record = user("a", kRoleGeneral, 0x2 | 0x4000000 | 0x8000000 | kOffSend);
    record->dicomSaveMode = 1;
    // One output kind per entry. The second entry belongs to item 2 of the mode combo: its 1 shows
    // when that mode is chosen, and the later choice of kind 2 turns the record into {0, 2, 0, 0}.
    record->dicomSaveDefaultMode = {0, 1, 0, 0};
    auto dlg = open({record.get()});
    EXPECT_EQ(dlg->controls.selection(Dlg::kSaveMode), 1);
    EXPECT_TRUE(dlg->controls.isChecked(Dlg::kShortcut));
    EXPECT_EQ(dlg->controls.selection(Dlg::kOutputKind), 0);
    // Item 0 leaves the choice of mode open, so it clears the shortcut and local-first boxes, and
    // the kind changes to item 2.
    dlg->choose(Dlg::kSaveMode, 0);
    EXPECT_FALSE(dlg->controls.isChecked(Dlg::kShortcut));
    EXPECT_FALSE(dlg->controls.isChecked(Dlg::kLocalFirst));
    EXPECT_EQ(dlg->controls.selection(Dlg::kOutputKind), 2);
    EXPECT_EQ(dlg->controls.items(Dlg::kOutputKind)[2], "Publisher"); // in the interface language
    dlg->choose(Dlg::kSaveMode, 2);                                   // 患者参照用のみ: its own record
    EXPECT_EQ(dlg->controls.selection(Dlg::kOutputKind), 1);
    // A disabled combo must ignore the choice and stay at 1. Only after the click on the shortcut
    // box does the next choice count.
    dlg->choose(Dlg::kOutputKind, 0);
    EXPECT_EQ(dlg->controls.selection(Dlg::kOutputKind), 1) << "disabled while the shortcut is off";
    dlg->click(Dlg::kShortcut);
    dlg->choose(Dlg::kOutputKind, 2);
    dlg->command(1);
    EXPECT_EQ(record->dicomSaveMode, 2);
    EXPECT_EQ(record->dicomSaveDefaultMode, (std::array<int, 4>{0, 2, 0, 0}));
    // Both bits were set at the start. Choosing item 0 cleared both boxes and only the shortcut
    // was clicked again, so 0x4000000 is back and 0x8000000 stays clear.
    EXPECT_EQ(record->rights & (0x4000000u | 0x8000000u), 0x4000000u);
}

TEST_F(AuthorizeEditDlgTest, EnablingRules) {
    auto record = user("a", kRoleGeneral, kOffSend);
    record->dicomSaveMode = 1;
    auto dlg = open({record.get()});
    struct Step {
        const char* what;
        std::function<void(Dlg&)> act;
        // Pairs of control ID and expected state; controls not listed are not checked in that
        // step.
        std::vector<std::pair<int, bool>> enabled;
    };
    // The boxes under the DICOM-save shortcut, all enabled or all not.
    const auto shortcutBoxes = [](bool on) {
        return std::vector<std::pair<int, bool>>{{Dlg::kLocalFirst, on},
                                                 {Dlg::kOutputButton, on},
                                                 {Dlg::kSkipCapacity, on},
                                                 {Dlg::kOutputKind, on}};
    };
    // The steps act on one dialog in turn, so each starts from the state the step before left, and
    // moving one changes what the others test. The shortcut depends on DICOM save and a fixed
    // mode, the four boxes below it on the shortcut, and the output kind also on local first being
    // off.
    const std::vector<Step> steps = {
        {"DICOM save off",
         [](Dlg&) {},
         {{Dlg::kSaveMode, false},
          {Dlg::kShortcut, false},
          {Dlg::kOutputKind, false},
          {Dlg::kExclude, false}}},
        {"DICOM save on",
         [](Dlg& d) { d.click(Dlg::kDicomSave); },
         {{Dlg::kSaveMode, true}, {Dlg::kShortcut, true}, {Dlg::kLocalFirst, false}, {Dlg::kExclude, true}}},
        {"shortcut on", [](Dlg& d) { d.click(Dlg::kShortcut); }, shortcutBoxes(true)},
        {"local first on", [](Dlg& d) { d.click(Dlg::kLocalFirst); }, {{Dlg::kOutputKind, false}}},
        {"mode choice",
         [](Dlg& d) { d.choose(Dlg::kSaveMode, 0); },
         {{Dlg::kShortcut, false}, {Dlg::kLocalFirst, false}, {Dlg::kOutputKind, false}}},
        {"annotation save on",
         [](Dlg& d) { d.click(Dlg::kAnnotationSave); },
         {{Dlg::kAutoSave, true}, {Dlg::kManualSave, true}}},
        {"annotation save off",
         [](Dlg& d) { d.click(Dlg::kAnnotationSave); },
         {{Dlg::kAutoSave, false}, {Dlg::kManualSave, false}}},
        {"mail target off",
         [](Dlg& d) {
             // Checking the box first makes the click turn it off whatever its state was. The next
             // step clicks it once more to turn it on.
             d.controls.setChecked(Dlg::kMailTarget, true);
             d.click(Dlg::kMailTarget);
         },
         {{Dlg::kMail, false}}},
        {"mail target on", [](Dlg& d) { d.click(Dlg::kMailTarget); }, {{Dlg::kMail, true}}},
        {"a mode again",
         [](Dlg& d) { d.choose(Dlg::kSaveMode, 1); },
         {{Dlg::kShortcut, true}, {Dlg::kLocalFirst, false}, {Dlg::kOutputKind, false}}},
        {"shortcut on again", [](Dlg& d) { d.click(Dlg::kShortcut); }, shortcutBoxes(true)},
        {"shortcut off", [](Dlg& d) { d.click(Dlg::kShortcut); }, shortcutBoxes(false)},
    };
    for (const Step& step : steps) {
        step.act(*dlg);
        for (const auto& [id, enabled] : step.enabled)
            EXPECT_EQ(dlg->controls.isEnabled(id), enabled) << step.what << ": " << id;
    }
}

TEST_F(AuthorizeEditDlgTest, LevelsHideAndStoreSearchAndSettings) {
    auto record = user("a", kRoleGeneral, kOffSend);
    auto dlg = open({record.get()});
    EXPECT_TRUE(dlg->controls.isChecked(Dlg::kSearch));
    EXPECT_TRUE(dlg->controls.isChecked(Dlg::kConfig));
    // The guest level hides the settings box only; the student level hides the search box as well.
    dlg->click(Dlg::kGuest);
    EXPECT_TRUE(dlg->controls.isVisible(Dlg::kSearch));
    EXPECT_FALSE(dlg->controls.isVisible(Dlg::kConfig));
    dlg->click(Dlg::kStudent);
    EXPECT_FALSE(dlg->controls.isVisible(Dlg::kSearch));
    dlg->command(1);
    EXPECT_EQ(record->role, kRoleStudent);
    // Both boxes were checked at the start and nobody cleared them. The false values come from the
    // level, which overrules the boxes when OK stores the record.
    EXPECT_FALSE(record->useSearch);
    EXPECT_FALSE(record->useConfig);
}

TEST_F(AuthorizeEditDlgTest, WithNoLevelChosenTheShownBoxesDecide) {
    // A student and a guest edited together: no radio, both boxes shown and checked.
    auto student = user("s", kRoleStudent, kOffSend);
    auto guest = user("g", kRoleGuest, kOffSend);
    auto dlg = open({student.get(), guest.get()});
    ASSERT_EQ(
        dlg->controls.radioIndex({Dlg::kAdmin, Dlg::kGeneral, Dlg::kEngineer, Dlg::kStudent, Dlg::kGuest}),
        -1);
    EXPECT_TRUE(dlg->controls.isVisible(Dlg::kSearch));
    EXPECT_TRUE(dlg->controls.isVisible(Dlg::kConfig));
    EXPECT_TRUE(dlg->controls.isChecked(Dlg::kSearch));
    EXPECT_TRUE(dlg->controls.isChecked(Dlg::kConfig));
    dlg->command(1);
    EXPECT_EQ(student->role, kRoleStudent);
    EXPECT_EQ(guest->role, kRoleGuest);
    EXPECT_TRUE(student->useSearch);
    EXPECT_TRUE(student->useConfig);
    // With a single guest and its level chosen, OK would store settings off. Here no level is
    // chosen, so the checked box counts and the guest gets true.
    EXPECT_TRUE(guest->useConfig);
}

TEST_F(AuthorizeEditDlgTest, NameAndMailChecks) {
    struct Case {
        bool newUser;
        const char* name;
        bool mailTarget;
        const char* mail;
        // The message ID expected from OK; 0 means that the input is accepted.
        unsigned message;
    };
    // Names and mail addresses are trimmed before the check, so blanks alone count as empty and
    // "Ann  " is stored as "Ann". An address is required only if the mail target is on. New users
    // and edited users have separate messages for the same mistake.
    const Case cases[] = {
        {false, "   ", false, "", 1077}, {true, "   ", false, "", 1079},    {false, "Ann", true, "  ", 1078},
        {true, "Ann", true, "", 1080},   {false, "Ann  ", true, "a@b ", 0}, {true, "Ann", false, "x@y", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.newUser ? " new" : " edit"));
        auto record = user("a", kRoleGeneral, kOffSend);
        // A known old address shows two things: a refused OK leaves the record as it was, and an
        // accepted one replaces it.
        record->sendTo = "old@mail";
        ScriptedBoxes boxes;
        Dlg dlg(stores.context);
        if (c.newUser)
            dlg.setNewUser(record.get());
        else
            dlg.setUsers({record.get()});
        dlg.init();
        dlg.controls.typeText(Dlg::kName, c.name);
        dlg.controls.setChecked(Dlg::kMailTarget, c.mailTarget);
        dlg.controls.typeText(Dlg::kMail, c.mail);
        dlg.command(1);
        EXPECT_EQ(dlg.isEnded(), c.message == 0);
        if (c.message != 0) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, util::getMessage(c.message));
            EXPECT_FALSE(boxes.shown[0].text.empty());
            EXPECT_EQ(record->sendTo, "old@mail");
        } else {
            EXPECT_EQ(record->userName, "Ann");
            // With the mail target off the address typed in is dropped and the stored one is
            // cleared, so "x@y" in the last row ends as an empty string.
            EXPECT_EQ(record->sendTo, c.mailTarget ? "a@b" : "");
            EXPECT_TRUE(record->modified);
        }
    }
}

TEST_F(AuthorizeEditDlgTest, ANewUserStartsWithTheDefaultsOfTheDialog) {
    // 0x30800 holds the same three bits as in the rights-file test, 0x800, 0x10000 and 0x20000.
    auto record = user("new", kRoleGuest, 0x30800);
    // Both values are the opposite of what a new user starts with, so the checks below can tell
    // whether the dialog shows its own defaults or the record.
    record->useSearch = false;
    record->useShutterSave = true;
    Dlg dlg(stores.context);
    dlg.setNewUser(record.get());
    dlg.init();
    // Index 4 is the guest button, the fifth in the list. The level is taken from the record,
    // unlike the search and shutter-save boxes.
    EXPECT_EQ(
        dlg.controls.radioIndex({Dlg::kAdmin, Dlg::kGeneral, Dlg::kEngineer, Dlg::kStudent, Dlg::kGuest}), 4);
    EXPECT_TRUE(dlg.controls.isChecked(Dlg::kListOutput));
    EXPECT_TRUE(dlg.controls.isChecked(Dlg::kSearch));
    EXPECT_FALSE(dlg.controls.isChecked(Dlg::kShutterSave));
    EXPECT_TRUE(dlg.controls.isChecked(Dlg::kAutoSave));
    EXPECT_TRUE(dlg.controls.isChecked(2026));
    dlg.click(Dlg::kAllOn);
    // All on checks every rights box except 2211, which must stay unchecked.
    for (const Dlg::RightsBox& box : Dlg::rightsBoxes())
        EXPECT_EQ(dlg.controls.isChecked(box.id), box.id != 2211) << box.id;
    // Clears the rights boxes and, through the annotation-save box, also disables the choice
    // between automatic and manual saving.
    dlg.click(Dlg::kAllOff);
    EXPECT_FALSE(dlg.controls.isChecked(2051));
    EXPECT_FALSE(dlg.controls.isEnabled(Dlg::kAutoSave));
    dlg.controls.typeText(Dlg::kName, "Newcomer");
    dlg.command(1);
    // No right is left, but two bits are set, since transfer and list output are stored by bits
    // that mean off. The three bits the record came with are gone.
    EXPECT_EQ(record->rights, 0x20000000u | 0x80000000u);
    // The search box is not part of what All off clears, so its default, checked, is stored over
    // the false the record came with.
    EXPECT_TRUE(record->useSearch);
    EXPECT_FALSE(record->useConfig) << "a guest stores settings off";
}

} // namespace authorize_edit_dlg_test
