/*
 * Checks how the language is chosen from two settings stores, the command line and the system's
 * code page or locale, how a choice is written back into a command line, and how message texts
 * follow the current language. The tests of the choice hand all sources to chooseLanguage and look
 * at the code it returns. The last two tests switch the current language with util::setLanguage;
 * it is shared by the whole program, so they end by setting English.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/files/FileUtil.h"
#include "core/messages/Language.h"
#include "core/messages/NamedMessage.h"
#include "core/settings/IniFileMap.h"
#include "core/startup/StartupOptions.h"
#include "core/transfer/FileTransfer.h"
#include "support/TestSupport.h"

namespace {

std::unique_ptr<IniFileMap> settings(const char* use, const char* locale) {
    auto store = std::make_unique<IniFileMap>();
    // A null argument leaves its key out. With "USE" missing the store still takes part in the
    // choice, which is the first case below.
    if (use != nullptr) {
        store->setString("MULTI LANGUAGE", "USE", use);
    }
    if (locale != nullptr) {
        store->setString("MULTI LANGUAGE", "LOCALE", locale);
    }
    return store;
}

TEST(LanguageChoiceTest, SettingsThenCommandLineThenJapanese) {
    const unsigned western = 1252;
    const unsigned thai = 874;
    struct Case {
        const char* name;
        std::unique_ptr<IniFileMap> local;
        std::unique_ptr<IniFileMap> common;
        std::vector<std::string> args;
        // Null stands for a system without a code page.
        const unsigned* codePage;
        const char* code;
    };
    // The order is local settings, common settings, command line, then "ja". A store is passed
    // over when USE is exactly "false" or its LOCALE is not accepted: "fr" in the local store
    // leads to "th" from the common one. On the command line a later accepted item replaces an
    // earlier one, but an unaccepted one does not, so "en" survives a following "zz". For "auto",
    // code page 1252 gives "en" from either source, while 874 gives "th" from the settings and
    // "ja" from the command line.
    Case cases[] = {
        {"local, USE missing", settings(nullptr, "en"), settings(nullptr, "th"), {}, &western, "en"},
        {"local USE false", settings("false", "en"), settings(nullptr, "th"), {}, &western, "th"},
        {"local USE other than false", settings("no", "id"), settings(nullptr, "th"), {}, &western, "id"},
        {"local not accepted", settings(nullptr, "fr"), settings(nullptr, "th"), {}, &western, "th"},
        {"local auto on 1252", settings(nullptr, "auto"), settings(nullptr, "th"), {}, &western, "en"},
        {"local auto on 874", settings(nullptr, "auto"), settings(nullptr, "th"), {}, &thai, "th"},
        {"no files", nullptr, nullptr, {"/Std:1", "/VTHEME|dark,LOCALE|mm"}, &western, "mm"},
        {"files silent", settings(nullptr, ""), settings("false", "en"), {"/VLOCALE|id"}, &western, "id"},
        {"item not accepted", nullptr, nullptr, {"/VLOCALE|xx"}, &western, "ja"},
        {"later argument wins", nullptr, nullptr, {"/VLOCALE|en", "/VLOCALE|th,X|y"}, &western, "th"},
        {"bad later item ignored", nullptr, nullptr, {"/VLOCALE|en,LOCALE|zz"}, &western, "en"},
        {"no /V", nullptr, nullptr, {"VLOCALE|en", "/vLOCALE|en", "/V LOCALE|en"}, &western, "ja"},
        {"auto on the command line", nullptr, nullptr, {"/VLOCALE|auto"}, &western, "en"},
        {"auto on another code page", nullptr, nullptr, {"/VLOCALE|auto"}, &thai, "ja"},
        {"default accepted", settings(nullptr, "default"), nullptr, {"/VLOCALE|en"}, &western, "default"},
        {"nothing anywhere", nullptr, nullptr, {}, nullptr, "ja"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::chooseLanguage(c.args, c.local.get(), c.common.get(), c.codePage), c.code) << c.name;
    }
}

TEST(LanguageChoiceTest, AutoWithoutACodePageIsTheLanguageOfTheUsersLocale) {
    const auto sample = settings(nullptr, "auto");
    EXPECT_EQ(util::chooseLanguage({}, sample.get(), nullptr, nullptr, "en_US.UTF-8"), "en");
    EXPECT_EQ(util::chooseLanguage({}, sample.get(), nullptr, nullptr, "th_TH.UTF-8"), "th");
    EXPECT_EQ(util::chooseLanguage({"/VLOCALE|auto"}, nullptr, nullptr, nullptr, "ja_JP.UTF-8"), "ja");
    // Both stores are given here so that the one with "auto" can fail to decide and the search can
    // be seen to move on.
    EXPECT_EQ(util::chooseLanguage({}, sample.get(), settings(nullptr, "id").get(), nullptr, ""), "id")
        << "no locale name: no system language, the common settings decide";
    const unsigned western = 1252;
    EXPECT_EQ(util::chooseLanguage({}, sample.get(), nullptr, &western, "ja_JP.UTF-8"), "en")
        << "a code page decides";
}

TEST(LanguageChoiceTest, LocaleOptionIsReplacedAddedOrAppended) {
    struct Case {
        const char* before;
        const char* code;
        const char* after;
    };
    // An existing LOCALE item is replaced where it stands, even inside a list. Otherwise the item
    // is added to the first /V list, so "/VX|1 /VY|2" changes in /VX alone. Without a /V list a
    // new option goes to the end with a blank before it, even when the text was empty.
    const Case cases[] = {
        {"kyclient.exe /Std:1.2.3", "en", "kyclient.exe /Std:1.2.3 /VLOCALE|en"},
        {"", "th", " /VLOCALE|th"},
        {"kyclient.exe /VLOCALE|ja /Std:1", "en", "kyclient.exe /VLOCALE|en /Std:1"},
        {"kyclient.exe /VTHEME|dark,LOCALE|ja", "id", "kyclient.exe /VTHEME|dark,LOCALE|id"},
        {"kyclient.exe /VTHEME|dark /Std:1", "mm", "kyclient.exe /VTHEME|dark,LOCALE|mm /Std:1"},
        {"a /VX|1 /VY|2", "en", "a /VX|1,LOCALE|en /VY|2"},
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        util::setLocaleOption(text, c.code);
        EXPECT_EQ(text, c.after) << c.before;
    }
}

TEST(LanguageChoiceTest, RefreshedModuleTextsFollowTheSwitch) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("src"), "x");
    kytest::writeFile(dir.file("dst"), "y");
    // Both files exist, so the move is refused and the text of the exception is returned. Calling
    // it again after each switch shows that the text is not fixed at its first use.
    const auto failure = [&] {
        try {
            FileUtil::moveOrCopyFile(dir.file("src"), dir.file("dst"), "w", true);
        } catch (const FileUtil::FileException& e) {
            return std::string(e.getMessage());
        }
        // Matches neither expected text, so a move that goes through fails the test.
        return std::string("no failure");
    };
    util::setLanguage("en");
    EXPECT_EQ(failure(), "It cannot be moved since the file exists in the move destination");
    util::setLanguage("ja");
    EXPECT_EQ(failure(), "移動先にファイルが存在するため移動できません");
    util::setLanguage("en");
}

TEST(LanguageChoiceTest, NamedTextsAreReadInTheCurrentLanguage) {
    util::setLanguage("en");
    EXPECT_EQ(kFtpMoveStartText.text(), "[%s] start moving FTP file");
    EXPECT_EQ(std::string(kApplicationEndText), "Application end");
    // Writes the shared index directly, to a position for which this message has no text; the
    // result is an empty string. The next setLanguage puts a regular index back.
    util::detail::currentLanguageIndex() = 5;
    EXPECT_EQ(kFtpDirectoryErrorText.text(), "");
    util::setLanguage("en");
    EXPECT_EQ(kFtpDirectoryErrorText.text(), "Failed to change the FTP directory\nDirectory: [%s]\n");
}

} // namespace
