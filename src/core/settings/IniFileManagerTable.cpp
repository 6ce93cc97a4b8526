// IniFileManager's settings table: reading it with open, writing the changes with saveToDB.

#include "core/db/DBAccess.h"
#include "core/db/DBException.h"
#include "core/db/DBResultReader.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/SettingsTable.h"

// Rows arrive ordered by section: a new section name starts a new section of the store (a
// section the store held before is not reused).
class IniFileManager::IniRecordReader : public DBResultReader {
public:
    explicit IniRecordReader(IniFileManager& store) : m_store(store) {}

    void onResultBegin() override {}
    void onResultEnd() override {}
    void onRowBegin(int) override {}
    void onRowEnd() override { m_pending.reset(); }

    void setColumn(int index, const std::string& value) override {
        switch (index) {
        case 0:
            if (m_section == nullptr || m_section->name != value) {
                m_section = m_store.addSection(value);
            }
            break;
        case 1:
            m_pending = std::make_unique<KeyData>();
            m_pending->key = value;
            break;
        case 2:
            if (m_pending && m_section != nullptr) {
                m_pending->value = value;
                m_section->addKey(std::move(m_pending));
            }
            break;
        default:
            break;
        }
    }

private:
    IniFileManager& m_store;
    SectionData* m_section = nullptr;
    std::unique_ptr<KeyData> m_pending;
};

bool IniFileManager::open(DBAccess* db, const char* table, int, int) {
    IniRecordReader reader(*this);
    if (!settingstable::readTable(db, table, true, reader)) {
        return false;
    }
    m_fromTable = true;
    return true;
}

bool IniFileManager::saveToDB(DBAccess* db, const char* table, int retryCount, int retryWait) {
    if (db == nullptr) {
        return false;
    }
    if (!m_modified) {
        return true;
    }
    if (!settingstable::acceptTableName(table)) {
        return false;
    }
    // Refuse before anything is sent: a text longer than its column must not be stored cut.
    for (const auto& section : m_sections) {
        if (m_fromTable && !section->changed) {
            continue;
        }
        for (const auto& k : section->keys) {
            const std::string problem = settingstable::widthProblem(section->name, k->key, k->value);
            if (!problem.empty()) {
                settingstable::logTableError(table, problem);
                return false;
            }
        }
    }
    return saveToTable(*db, table, retryCount, retryWait);
}

// One transaction. The sections' changed flags and the removed names are cleared only once
// the commit went through, so that a failed save can be repeated without losing a change.
// A new table is created inside the transaction too: a failed first save leaves no empty
// table behind that would make every later save fail.
bool IniFileManager::saveToTable(DBAccess& db, const std::string& table, int retryCount, int retryWait) {
    try {
        if (!db.beginTrans()) {
            settingstable::logTableError(table, "the database refused the transaction");
            return false;
        }
        if (!m_fromTable) {
            db.execute(settingstable::createStatement(table).c_str(), {}, retryCount, retryWait);
        }
        const std::string remove = settingstable::deleteStatement(table);
        const std::string insert = settingstable::insertStatement(table);
        if (m_fromTable) {
            for (const auto& name : m_removedSections) {
                db.execute(remove.c_str(), {name}, retryCount, retryWait);
            }
        }
        for (const auto& section : m_sections) {
            if (m_fromTable && !section->changed) {
                continue;
            }
            if (m_fromTable) {
                db.execute(remove.c_str(), {section->name}, retryCount, retryWait);
            }
            for (const auto& k : section->keys) {
                db.execute(insert.c_str(), {section->name, k->key, k->value}, retryCount, retryWait);
            }
        }
        if (!db.commitTrans()) {
            throw DBException("commit failed", DBException::Other);
        }
    } catch (const DBException& e) {
        db.rollback();
        settingstable::logTableError(table, e.what());
        return false;
    }
    m_removedSections.clear();
    for (const auto& section : m_sections) {
        section->changed = false;
    }
    m_fromTable = true;
    m_modified = false;
    return true;
}
