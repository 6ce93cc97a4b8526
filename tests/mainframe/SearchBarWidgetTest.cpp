// The search bar's window offscreen: built from its two templates and the settings, its key
// pickers, day buttons and date lists, the previous values it writes when it goes, typing and
// clicking Search into the real document and the stand-in image server, and screenshots.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "Screenshots.h"
#include "appbase/LoginInfo.h"
#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "net/QueryCondition.h"
#include "net/SCPInfoList.h"
#include "platform/desktop/Menu.h"
#include "platform/ui/QtMenu.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

// The result is null both when the template has no control with that id and when the control is of
// another class. The tests dereference it straight away, so id and widget type must match the
// template. The form's own typed lookup differs: it throws for a wrong kind.
template <typename Widget> Widget* child(const SearchBar& bar, int id) {
    return qobject_cast<Widget*>(bar.form()->control(id));
}

/// A bar of the client, built on the tests' day.
struct BarWindow : kytest::BarWindow {
    // The null document is enough for tests that look at the bar alone. A test that needs chosen
    // query servers uses the base class with a document of its own. The fixed day is 2024/03/10,
    // from which the expected dates below are counted.
    explicit BarWindow(kytest::ClientApp& client) : kytest::BarWindow(client, nullptr, kytest::testToday) {}
};

} // namespace

// A control asked for as another kind is a fault of the caller, said at once instead of a
// wrong cast that would write into some other widget.
TEST(SearchBarWidget, AControlOfAnotherKindIsRefused) {
    kytest::ClientApp client("", "");
    BarWindow shown(client);
    ASSERT_TRUE(shown.created);
    const SearchBarForm& form = *shown.bar.form();
    EXPECT_NE(form.control<QComboBox>(SearchBar::kDateKind), nullptr);
    EXPECT_THROW(form.control<QLineEdit>(SearchBar::kDateKind), std::logic_error);
    // An id that is in no template gives null without an exception, so a caller can tell a missing
    // control from one of the wrong kind.
    EXPECT_EQ(form.control<QComboBox>(-1), nullptr);
}

// The whole test runs once per template. KIN=true in the first settings text selects template 221,
// and without it the bar is built from 157. Only the controls belonging to the key image note
// differ; the other expectations hold for both.
TEST(SearchBarWidget, BuiltFromEitherTemplate) {
    for (const bool keyImageNote : {false, true}) {
        kytest::ClientApp client(keyImageNote ? "[MODE]\nKIN=true\n" : "",
                                 "[SEARCH]\nSEARCH_MODALITY=CT/MR/[Chest|CR-CHEST]\n");
        BarWindow shown(client);
        ASSERT_TRUE(shown.created);
        SearchBarForm& form = *shown.bar.form();
        EXPECT_EQ(form.templateId(), keyImageNote ? 221 : 157);
        // Each control carries its id in decimal as its Qt object name, so a search by name must
        // find the very widget that the form returns for the id.
        for (const int id : {2009, 2010, 2011, 2012, 2013, 2014, 2015, 2016, 2017, 2018, 2019, 2020,
                             2021, 2022, 2023, 2024, 2025, 2026, 2027, 2030, 2031, 2032, 2033, 2337})
            EXPECT_EQ(form.findChild<QWidget*>(QString::number(id)), form.control(id)) << id;
        // These two exist only in template 221; in 157 the lookup gives null, which is why the
        // later block that uses them is guarded.
        EXPECT_EQ(form.control(2265) != nullptr, keyImageNote);
        EXPECT_EQ(form.control(2028) != nullptr, keyImageNote);
        EXPECT_NE(dynamic_cast<QLineEdit*>(form.control(2009)), nullptr);
        // A date box takes typed text, while a key list only lets one of its entries be chosen.
        EXPECT_TRUE(child<QComboBox>(shown.bar, 2016)->isEditable());
        EXPECT_FALSE(child<QComboBox>(shown.bar, 2012)->isEditable());
        // isHidden reads the widget's own flag. isVisible would also depend on the parent window,
        // which this test never shows, so it could not tell a hidden control from one merely
        // waiting for its window.
        EXPECT_TRUE(form.control(2030)->isHidden()) << "value lists start hidden";
        EXPECT_FALSE(form.control(2013)->isHidden());
        EXPECT_FALSE(form.control(2013)->isEnabled()) << "no key chosen";
        // SEARCH_MODALITY is split at the slashes: CT, MR and the bracketed entry make three
        // boxes. The bracketed one, at index 2, starts ticked.
        EXPECT_EQ(shown.bar.modalityBoxes()->size(), 3u);
        EXPECT_TRUE(shown.bar.modalityBoxes()->box(2)->isChecked());
        EXPECT_FALSE(form.control(2025)->isHidden()) << "PATFIND defaults on";
        EXPECT_TRUE(form.control(2033)->isHidden()) << "EXITBTN defaults off";
        EXPECT_TRUE(form.control(2026)->isHidden()) << "without the preset right";
        if (keyImageNote) {
            EXPECT_FALSE(form.control(2028)->isEnabled());
            // click() goes the way of a user's click and emits the clicked signal too, which
            // setChecked would not. The tick has to come before the typing below, because a
            // disabled widget ignores key events.
            child<QCheckBox>(shown.bar, 2265)->click();
            EXPECT_TRUE(form.control(2028)->isEnabled());
            EXPECT_TRUE(form.control(2029)->isEnabled());
            QueryCondition condition;
            QTest::keyClicks(form.control(2028), "113000");
            // The request is made from the fields as they stand at this moment, so the code must
            // be typed first. Writing it into the condition sets both the flag and the code value.
            shown.bar.makeRequest().writeDicom(condition);
            EXPECT_TRUE(condition.useConceptCode);
            EXPECT_EQ(condition.conceptCodeValue, "113000");
        }
        shown.bar.setPatientId("P9");
        EXPECT_EQ(child<QLineEdit>(shown.bar, 2009)->text().toStdString(), "P9");
        // Clicks reach the command target with the control id.
        child<QPushButton>(shown.bar, 2023)->click();
        child<QPushButton>(shown.bar, 2020)->click();
        // Comparing the whole list checks the order of the two clicks, and also that neither
        // building the bar nor ticking 2265 sent a command.
        EXPECT_EQ(shown.commands, (std::vector<int>{2023, 2020}));
    }
}

TEST(SearchBarWidget, ExtraKeyPickers) {
    // No key offered: both lists and their value edits are hidden.
    {
        // One section switches off all eleven keys by name. A key left out here would still be
        // offered and the lists would stay visible.
        std::string off = "[EXTRAKEY]\n";
        for (const char* name : {"studyID", "bodypart", "reqService", "reqPhysician", "refPhysician",
                                 "readPhysician", "aeTitle", "station", "institution", "other", "comment"})
            off += std::string(name) + "=false\n";
        kytest::ClientApp client(off);
        BarWindow shown(client);
        for (const int id : {2012, 2013, 2014, 2015})
            EXPECT_TRUE(shown.bar.form()->control(id)->isHidden()) << id;
        // With no key to choose, reading a value gives an empty text instead of failing.
        EXPECT_EQ(shown.bar.getExtraValue(0), "");
        EXPECT_EQ(shown.bar.getExtraValue(1), "");
    }
    // A saved key that is switched off leaves no choice; fixed values stop at the first gap.
    kytest::ClientApp client("[EXTRAKEY]\nbodypart=false\n[MASTER:studyID]\n1=S1\n3=S3\n", "",
                             "[SEARCH]\nEXTRA1=bodypart\nEXTRA2=studyID\n");
    BarWindow shown(client);
    auto* first = child<QComboBox>(shown.bar, 2012);
    // Eleven keys less the switched-off bodypart leave ten. The saved EXTRA1 names just that key,
    // so nothing is selected and its name reads as empty, while the second list still finds its
    // saved studyID.
    EXPECT_EQ(first->count(), 10) << "ten keys offered";
    EXPECT_EQ(first->currentIndex(), -1);
    EXPECT_EQ(shown.bar.getExtraKeyName(0), "");
    EXPECT_EQ(shown.bar.getExtraKeyName(1), "studyID");
    // A key with fixed values swaps its edit 2015 for the list 2031. Both belong to the second
    // key, so one is hidden whenever the other is used.
    auto* values = child<QComboBox>(shown.bar, 2031);
    EXPECT_FALSE(values->isHidden());
    EXPECT_TRUE(shown.bar.form()->control(2015)->isHidden());
    // The values are read by number from 1 upwards. Number 2 is missing, so reading ends after S1
    // and S3 is not offered.
    ASSERT_EQ(values->count(), 1);
    EXPECT_EQ(values->itemText(0).toStdString(), "S1");

    // Choosing a key empties the value typed for the one before.
    first->setCurrentIndex(2);
    ASSERT_EQ(shown.bar.getExtraKeyName(0), "reqPhysician");
    auto* edit = child<QLineEdit>(shown.bar, 2013);
    EXPECT_TRUE(edit->isEnabled());
    QTest::keyClicks(edit, "Dr X");
    EXPECT_EQ(shown.bar.getExtraValue(0), "Dr X");
    // Index 3 is another key, and the text typed for the former one must not be searched under it.
    first->setCurrentIndex(3);
    EXPECT_EQ(edit->text().toStdString(), "");
    EXPECT_EQ(shown.bar.getExtraValue(0), "");
}

// The extra keys are switched off as soon as one of the chosen servers is a known peer with the
// query flag set. The test changes the choice in the document and asks the bar to refresh itself
// each time.
TEST(SearchBarWidget, ExtraKeysDisabledWhileAQueryPeerIsChosen) {
    kytest::ClientApp client;
    auto peers = std::make_unique<SCPInfoList>();
    auto peer = std::make_unique<SCPInfo>();
    peer->name = "PACS";
    peer->query = true;
    // Ownership moves on twice, from the test to the list and from the list to the application, so
    // neither pointer may be used afterwards.
    peers->add(std::move(peer));
    client.app().setDicomServers(std::move(peers));
    KyClientDoc document(&client.app());
    // The base window is used here because the bar has to read the chosen servers from a real
    // document.
    kytest::BarWindow shown(client, &document);
    const std::vector<int> extraControls = {2012, 2013, 2014, 2015, 2030, 2031};
    // The choice is a comma-separated list compared name by name. PACS2 merely begins like the
    // peer's name and leaves the keys enabled, while in "X,PACS" the second name is enough to
    // disable them.
    const struct {
        const char* chosen;
        bool enabled;
    } cases[] = {{"PACS", false}, {"PACS2", true}, {"", true}, {"X,PACS", false}};
    for (const auto& c : cases) {
        document.setDicomServers(c.chosen);
        // The refresh is called by hand after each change of the servers, so the controls are
        // known to follow the current choice and not the one of the case before.
        shown.bar.updateExtraKeyState();
        for (const int id : extraControls)
            EXPECT_EQ(shown.bar.form()->control(id)->isEnabled(), c.enabled) << c.chosen << " " << id;
    }
}

TEST(SearchBarWidget, DayButtonsAndDateLists) {
    // A count includes today: DAY1=3 gives 03/08 to 03/10. With ONLY1 the count is a distance and
    // both ends fall on one day, so 3 gives 03/07 twice. A count of 0 hides the button, yet the
    // range still comes out as today.
    const struct {
        const char* description;
        const char* user;
        bool hidden;
        const char* caption;
        const char* from; ///< after the button's range
        const char* to;
    } cases[] = {
        {"one day", "[SEARCH]\nDAY1=1\n", false, "Today", "2024/03/10", "2024/03/10"},
        {"no count hides the button", "[SEARCH]\nDAY1=0\nONLY1=true\n", true, "", "2024/03/10", "2024/03/10"},
        {"a single day three days ago", "[SEARCH]\nDAY1=3\nONLY1=true\n", false, "3 days ago", "2024/03/07",
         "2024/03/07"},
        {"a range of three days", "[SEARCH]\nDAY1=3\n", false, "For 3 days", "2024/03/08", "2024/03/10"},
        {"the default two days", "", false, "For 2 days", "2024/03/09", "2024/03/10"},
    };
    for (const auto& c : cases) {
        kytest::ClientApp client({}, c.user);
        BarWindow shown(client);
        QWidget* button = shown.bar.form()->control(2020);
        EXPECT_EQ(button->isHidden(), c.hidden) << c.description;
        EXPECT_EQ(qobject_cast<QPushButton*>(button)->text().toStdString(), c.caption) << c.description;
        // The second button has no setting in these cases and keeps its default of seven days,
        // whatever the first one is set to.
        EXPECT_EQ(child<QPushButton>(shown.bar, 2021)->text().toStdString(), "For 7 days") << c.description;
        // The range is set by a direct call instead of a click, so the case with the hidden button
        // runs through the same check.
        shown.bar.setDayRange(1);
        EXPECT_EQ(shown.bar.getItemText(2016), c.from) << c.description;
        EXPECT_EQ(shown.bar.getItemText(2017), c.to) << c.description;
    }
    kytest::ClientApp client({}, "[SEARCH]\nINITIAL_TODAY=true\n");
    BarWindow shown(client);
    for (const int id : {2016, 2017}) {
        auto* dates = child<QComboBox>(shown.bar, id);
        // Item 1 is today and item 31 lies thirty days back. From 2024/03/10, ten days back is
        // 02/29, as 2024 is a leap year, and twenty more give 02/09.
        ASSERT_EQ(dates->count(), 32) << "an empty item and 31 days";
        EXPECT_EQ(dates->itemText(0).toStdString(), "");
        EXPECT_EQ(dates->itemText(1).toStdString(), "2024/03/10");
        EXPECT_EQ(dates->itemText(31).toStdString(), "2024/02/09");
        EXPECT_EQ(dates->currentText().toStdString(), "2024/03/10") << "INITIAL_TODAY";
    }
    // With false the date comes back as bare digits, although the box shows it with slashes.
    EXPECT_EQ(shown.bar.getFromDate(false), "20240310");
    // Clearing empties the text of the boxes but must not empty their lists, or no day could be
    // picked afterwards.
    shown.bar.clearConditions(false);
    EXPECT_EQ(shown.bar.getFromDate(false), "");
    EXPECT_EQ(child<QComboBox>(shown.bar, 2016)->count(), 32) << "the items stay";
}

TEST(SearchBarWidget, ChosenKeysWrittenWhenTheBarGoes) {
    kytest::ClientApp client;
    {
        BarWindow shown(client);
        // The positions count from 0 in the full key table: 1 is bodypart and 10, the last of the
        // eleven, is comment.
        child<QComboBox>(shown.bar, 2012)->setCurrentIndex(1);
        child<QComboBox>(shown.bar, 2014)->setCurrentIndex(10);
    }
    // The bar wrote its keys into the settings object when the block above ended. They must be
    // saved to disk before another program can read them.
    ASSERT_TRUE(client.app().getIniFile(2)->save());
    // Python's own parser reads the file, so the check does not depend on the reader under test.
    // Setting optionxform to str keeps the case of the names, which the parser would otherwise
    // turn to lower case, and strict=False lets repeated entries pass.
    const auto read = kytest::runPython("import configparser\n"
                                        "c=configparser.RawConfigParser(strict=False)\n"
                                        "c.optionxform=str\n"
                                        "c.read('" +
                                        client.prevPath() +
                                        "',encoding='utf-8')\n"
                                        "print(c['SEARCH']['EXTRA1']+'|'+c['SEARCH']['EXTRA2'])\n");
    EXPECT_EQ(read.out, "bodypart|comment\n");
    // Destroyed with its parent window, the bar writes them too.
    client.app().getIniFile(2)->setValue("SEARCH", "EXTRA1", "");
    // The window is on the heap because it has to die before the bar, which lives on the stack
    // until the test ends. That is the reverse of the usual order.
    auto* window = new QWidget;
    SearchBar bar;
    bar.setClientApp(&client.app());
    ASSERT_TRUE(bar.create(window));
    qobject_cast<QComboBox*>(bar.form()->control(2012))->setCurrentIndex(0);
    // Deleting the window deletes the form as its child. The bar has to write the chosen keys
    // while the form's lists still exist and then forget the form, otherwise form() would return a
    // dangling pointer.
    delete window;
    EXPECT_EQ(bar.form(), nullptr);
    EXPECT_EQ(client.app().getIniFile(2)->getValue("SEARCH", "EXTRA1", ""), "studyID");
}

TEST(SearchBarWidget, FillsAStudyForAProgramStartedWithTheConditions) {
    kytest::ClientApp client({}, "[SEARCH]\nSEARCH_MODALITY=CT/MR\n",
                             "[SEARCH]\nEXTRA1=bodypart\nEXTRA2=comment\n");
    BarWindow shown(client);
    QTest::keyClicks(shown.bar.form()->control(2009), "P1");
    QTest::keyClicks(shown.bar.form()->control(2010), "YAMADA");
    QTest::keyClicks(shown.bar.form()->control(2011), "A1");
    // The keys go to the edit field inside the combo box, the part of a date box that takes
    // typing.
    QTest::keyClicks(child<QComboBox>(shown.bar, 2016)->lineEdit(), "2024/01/02");
    // Edit 2013 belongs to the first key and 2015 to the second. The saved keys are bodypart and
    // comment, so these texts end up in study fields 28 and 29.
    QTest::keyClicks(shown.bar.form()->control(2013), "CHEST");
    QTest::keyClicks(shown.bar.form()->control(2015), "note");
    shown.bar.modalityBoxes()->box(0)->setChecked(true);
    shown.bar.modalityBoxes()->box(1)->setChecked(true);
    StudyInfo study(kSourceImageServer);
    EXPECT_TRUE(shown.bar.fillStudyFromConditions(study));
    EXPECT_EQ(study.getValue(1), "P1");
    EXPECT_EQ(study.getValue(112), "YAMADA");
    EXPECT_EQ(study.getValue(2), "A1");
    // The study takes the date as digits without slashes, and the ticked modalities joined by a
    // bar in the order of their boxes.
    EXPECT_EQ(study.getValue(13), "20240102");
    EXPECT_EQ(study.getValue(27), "CT|MR");
    EXPECT_EQ(study.getValue(28), "CHEST");
    EXPECT_EQ(study.getValue(29), "note");
    EXPECT_EQ(SearchBar::getDateKindKey(1), "UPDATE_DATE");
    EXPECT_EQ(SearchBar::getDateKindKey(0), "STUDY_DATE");
    // A kind outside the known ones falls back to the study date, the same as kind 0.
    EXPECT_EQ(SearchBar::getDateKindKey(7), "STUDY_DATE");
}

TEST(SearchBarWidget, ButtonMenusShownBelowTheirButtons) {
    kytest::ClientApp client("", "[SEARCH]\nANYPROGRAM_COND=true\n");
    BarWindow shown(client);
    ASSERT_TRUE(shown.created);
    // Away from the screen's corner, a position given in window coordinates by mistake would not
    // equal the global one expected below.
    shown.window.move(40, 30);
    shown.window.show();
    auto menu = std::make_shared<platform::desktop::Menu>();
    menu->appendCommand(32828, "&1 : Chest\tnum0");
    menu->appendSeparator();
    menu->appendCommand(32827, "Edit presets");

    struct Shown {
        std::shared_ptr<platform::desktop::Menu> menu;
        QPoint at;
    };
    std::vector<Shown> tracked;
    // With this hook set the bar hands over the menu and the position and opens nothing itself, so
    // both can be compared without a popup.
    shown.bar.trackMenu = [&tracked](std::shared_ptr<platform::desktop::Menu> m, int x, int y) {
        tracked.push_back({std::move(m), QPoint(x, y)});
    };
    shown.bar.showToolsMenu(menu);
    shown.bar.showPresetMenu(menu);
    ASSERT_EQ(tracked.size(), 2u);
    for (const auto& [index, id] : {std::pair{0u, 2027}, std::pair{1u, 2026}}) {
        const QWidget* button = shown.bar.form()->control(id);
        // The menu must open at the button's lower left corner, in screen coordinates.
        EXPECT_EQ(tracked[index].at, button->mapToGlobal(QPoint(0, button->height()))) << id;
        // The hook receives the same menu object that was passed in, not a copy.
        EXPECT_EQ(tracked[index].menu, menu);
    }
    // If the buttons had not been laid out, both could sit at one point and the checks above would
    // pass without proving much.
    EXPECT_NE(tracked[0].at, tracked[1].at);

    // Without a tracker the bar pops a Qt menu up there; a chosen command reaches the main window.
    shown.bar.trackMenu = nullptr;
    shown.bar.showPresetMenu(menu);
    auto* popup = shown.window.findChild<platform::ui::QtMenu*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    const QWidget* presets = shown.bar.form()->control(2026);
    EXPECT_EQ(popup->pos(), presets->mapToGlobal(QPoint(0, presets->height())));
    // The separator counts as an action too, so the two commands and the line make three, and
    // index 2 is the entry with command 32827.
    ASSERT_EQ(popup->actions().size(), 3);
    popup->actions().at(2)->trigger();
    // Just one command in the list also shows that opening the menus sends nothing.
    EXPECT_EQ(shown.commands, std::vector<int>{32827});
    popup->close();

    // No window, no menu.
    SearchBar unbuilt;
    bool called = false;
    unbuilt.trackMenu = [&called](auto, int, int) { called = true; };
    unbuilt.showToolsMenu(menu);
    EXPECT_FALSE(called);
}

TEST(SearchBarWidget, Screenshots) {
    for (const bool keyImageNote : {false, true}) {
        kytest::ClientApp client(std::string(keyImageNote ? "[MODE]\nKIN=true\n" : "") +
                                     "[MASTER:bodypart]\n1=CHEST\n2=HEAD\n",
                                 "[SEARCH]\nSEARCH_MODALITY=CT/MR/[Chest|CR-CHEST]/US\nDETAILFIND=true\n",
                                 "[SEARCH]\nEXTRA1=bodypart\n");
        // The captions the bar sets from the message table in Japanese, as the resources are.
        util::loadMessageTable("ja");
        // The captions are taken from the message table while the bar is built, so the Japanese
        // table has to be loaded before this line. English is put back right after it, because the
        // table is shared by the whole process and later tests expect English texts.
        BarWindow shown(client);
        util::loadMessageTable("en");
        shown.window.show();
        QTest::keyClicks(shown.bar.form()->control(2009), "P0001");
        const std::string path =
            kytest::screenshotPath(std::string("search-bar-") + (keyImageNote ? "221" : "157"));
        ASSERT_TRUE(shown.bar.form()->grab().save(QString::fromStdString(path)));
        // The picture is read back from the file, so a failed or empty write shows up as well. A
        // bar that drew nothing would stay at a few colours, below the limit of eight.
        const QImage shot(QString::fromStdString(path));
        ASSERT_FALSE(shot.isNull());
        EXPECT_GT(shot.width(), 600);
        EXPECT_GT(kytest::countColours(shot), 8u) << path << " looks blank";
    }
}

TEST(SearchBarWidget, EnterInAFieldPressesSearch) {
    kytest::ClientApp client;
    BarWindow shown(client);
    ASSERT_TRUE(shown.created);
    shown.window.show();
    // An edit and the edit field of a date combo pass Enter up to the bar.
    for (QWidget* field : {shown.bar.form()->control(2009),
                           static_cast<QWidget*>(child<QComboBox>(shown.bar, 2016)->lineEdit())}) {
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Key_Enter is the key of the number pad and Key_Return the one of the main keyboard; both
    // have to work.
    QTest::keyClick(shown.bar.form()->control(2011), Qt::Key_Enter);
    EXPECT_EQ(shown.commands, (std::vector<int>{2024, 2024, 2024}));
    shown.bar.form()->control(2024)->setEnabled(false);
    // The field itself is still enabled and takes the key. Only the button is disabled, and the
    // list must stay at the three commands from before.
    QTest::keyClick(shown.bar.form()->control(2009), Qt::Key_Return);
    EXPECT_EQ(shown.commands.size(), 3u) << "a disabled Search is not pressed";
}
