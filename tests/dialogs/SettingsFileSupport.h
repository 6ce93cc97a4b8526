#pragma once

// The settings pages' round trips: a user settings file written by the test is loaded into a
// store as the client loads it, the pages edit and save the store, the store is written back
// to the file and Python's configparser reads both files, so the test compares what another
// program reads, section by section.

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "DialogTestSupport.h"
#include "appbase/LoginInfo.h"
#include "core/settings/IniFileManager.h"
#include "dialogs/ConfigDlg.h"
#include "support/TestSupport.h"

namespace settingsfile {

using Section = std::map<std::string, std::string>;
using Sections = std::map<std::string, Section>;

class RoundTrip {
    // Declared before the store, so that it goes after it: a store that still has changes
    // saves them into the folder when it is destroyed, and would make it anew.
    kytest::TempDir m_dir;

public:
    explicit RoundTrip(const std::string& fixture) {
        kytest::writeFile(before(), fixture);
        store.load(before().c_str());
    }

    std::string before() const { return m_dir.file("KyClient_User.ini"); }
    std::string after() const { return m_dir.file("saved.ini"); }

    /// Writes the store to the second file and reads both with configparser.
    void finish() {
        ASSERT_TRUE(store.save(after().c_str()));
        const kytest::RunResult parsed = kytest::runPython(R"(import configparser, json, sys
def read(path):
    p = configparser.ConfigParser(delimiters=("=",), interpolation=None, strict=False)
    p.optionxform = str
    with open(path, encoding="utf-8") as f:
        p.read_file(f)
    return {name: dict(p[name]) for name in p.sections()}
paths = sys.stdin.read().split("\n")
print(json.dumps({"before": read(paths[0]), "after": read(paths[1])}))
)",
                                                           before() + "\n" + after());
        ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
        const QJsonObject both = QJsonDocument::fromJson(QByteArray::fromStdString(parsed.out)).object();
        m_before = toSections(both.value("before").toObject());
        m_after = toSections(both.value("after").toObject());
    }

    const Sections& original() const { return m_before; }
    const Sections& saved() const { return m_after; }
    /// A saved section, empty when the file has none.
    Section section(const std::string& name) const {
        const auto found = m_after.find(name);
        return found != m_after.end() ? found->second : Section();
    }
    std::string value(const std::string& name, const std::string& key) const {
        const Section found = section(name);
        const auto value = found.find(key);
        return value != found.end() ? value->second : "<absent>";
    }

    /// Every section not named is the fixture's, key by key and no key more; in a named
    /// section every key of the fixture's not named keeps its value and keys may be added;
    /// "*" lets the whole section change.
    void expectRestUnchanged(const std::map<std::string, std::set<std::string>>& changed) const {
        std::set<std::string> names;
        for (const auto& [name, keys] : m_before)
            names.insert(name);
        for (const auto& [name, keys] : m_after)
            names.insert(name);
        for (const std::string& name : names) {
            const auto edited = changed.find(name);
            if (edited == changed.end()) {
                EXPECT_EQ(sectionOf(m_after, name), sectionOf(m_before, name)) << "[" << name << "]";
                continue;
            }
            if (edited->second.count("*") != 0)
                continue;
            const Section now = sectionOf(m_after, name);
            for (const auto& [key, value] : sectionOf(m_before, name)) {
                const auto kept = now.find(key);
                if (edited->second.count(key) == 0) {
                    EXPECT_EQ(kept != now.end() ? kept->second : "<absent>", value)
                        << "[" << name << "] " << key;
                }
            }
        }
    }

    IniFileManager store;

private:
    static Section sectionOf(const Sections& sections, const std::string& name) {
        const auto found = sections.find(name);
        return found != sections.end() ? found->second : Section();
    }
    static Sections toSections(const QJsonObject& object) {
        Sections sections;
        for (auto it = object.begin(); it != object.end(); ++it) {
            Section& section = sections[it.key().toStdString()];
            const QJsonObject keys = it.value().toObject();
            for (auto key = keys.begin(); key != keys.end(); ++key)
                section[key.key().toStdString()] = key.value().toString().toStdString();
        }
        return sections;
    }

    Sections m_before;
    Sections m_after;
};

/// The settings dialog over a user store, study comments on for the site and the user, the
/// viewer-restart flag watched; the first page is open after construction.
struct Host {
    explicit Host(IniFile& user) {
        stores.context.userIni = &user;
        stores.common.setBool("OPTION", "USE_STUDY_COMMENT", true);
        login.useStudyComment = true;
        stores.context.login = &login;
        stores.context.viewerRestart = &restart;
        dlg = std::make_unique<dialogs::ConfigDlg>(stores.context);
        dlg->init();
    }
    /// Chooses the tab and gives its page.
    template <typename Page> Page& open(int tab) {
        dlg->click(tab);
        return *static_cast<Page*>(dlg->page(tab));
    }
    /// Presses OK; its result.
    int ok() {
        dlg->command(1);
        return dlg->result();
    }
    dialogtest::Stores stores;
    LoginInfo login{nullptr, nullptr};
    bool restart = false;
    std::unique_ptr<dialogs::ConfigDlg> dlg;
};

} // namespace settingsfile
