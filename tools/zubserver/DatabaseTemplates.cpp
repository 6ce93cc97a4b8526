// Templates about the server's database itself and its code tables.
#include "RecordStreamWriter.h"
#include "ZubServer.h"

namespace zub {

// Takes a statement that is already bound but not yet stepped, and runs it to its end. NULL goes
// out as an empty field, and a query without rows still gives a complete, empty result.
void writeTextRows(Statement& statement, RecordStreamWriter& writer) {
    writer.resultBegin();
    while (statement.step()) {
        writer.rowBegin();
        for (int column = 0; column < statement.columnCount(); ++column)
            writer.field(statement.text(column));
        writer.rowEnd();
    }
    writer.resultEnd();
}

// The handlers keep a reference to the server, so it must outlive them.
void registerDatabaseTemplates(ZubServer& server) {
    // The names are bound values compared with the catalogue; nothing is spliced into SQL.
    server.addTemplate(
        "checkTableExist.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
            // The count always gives one row: "imagefile" finds ImageFile and answers 1, an
            // unknown name answers 0.
            auto statement = server.database().prepare(
                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
            statement->bind(1, request.get("table"));
            writeTextRows(*statement, writer);
        });
    server.addTemplate(
        "checkColumnExist.sql", [&server](const FormRequest& request, RecordStreamWriter& writer) {
            auto statement = server.database().prepare(
                "SELECT COUNT(*) FROM sqlite_master AS t, pragma_table_info(t.name) AS c"
                " WHERE t.type = 'table' AND t.name = ? COLLATE NOCASE AND c.name = ? COLLATE NOCASE");
            // Parameter 1 is the table and 2 the column, in the order of the "?" marks.
            statement->bind(1, request.get("table"));
            statement->bind(2, request.get("column"));
            writeTextRows(*statement, writer);
        });
    server.addTemplate(
        "selectBodyPartCodeMaster.sql", [&server](const FormRequest&, RecordStreamWriter& writer) {
            // Without the ORDER BY, SQLite promises no row order.
            auto statement =
                server.database().prepare("SELECT Code, Name FROM BodyPartCodeMaster ORDER BY rowid");
            writeTextRows(*statement, writer);
        });
}

} // namespace zub
