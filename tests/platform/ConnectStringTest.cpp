// The attributes of ODBC connection strings: read by name in any case, values in braces, and
// one attribute replaced without touching the others.

#include "platform/db/ConnectString.h"

#include <gtest/gtest.h>

using namespace platform::db;

// Blanks around names and values are dropped. Braces are removed from a value, and a semicolon
// inside them does not end it. A missing attribute reads as an empty string.
TEST(ConnectStringTest, ReadsAnAttributeByName) {
    const struct {
        const char* text;
        const char* name;
        const char* value;
    } cases[] = {
        {"DRIVER={PostgreSQL Unicode};Server=h;", "driver", "PostgreSQL Unicode"},
        {"Driver = SQLite3 ; Database = /tmp/a b.db ;", "DATABASE", "/tmp/a b.db"},
        {"ConnSettings={SET a=1;SET b=2};Port=5", "port", "5"},
        {"ConnSettings={SET a=1;SET b=2};Port=5", "ConnSettings", "SET a=1;SET b=2"},
        {"Protocol=7.4-1;Protocol=7.4-2;", "protocol", "7.4-1"}, // the first one counts
        {"DSN=x;", "Driver", ""},
        {"", "Driver", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connectAttribute(c.text, c.name), c.value) << c.text;
}

// Each match is removed, whatever its case, and the new attribute goes to the end in the spelling
// passed in. A missing final semicolon is added first. Protocol=1 inside the braces belongs to
// another value and stays.
TEST(ConnectStringTest, ReplacesEveryAttributeOfTheName) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"DRIVER={PostgreSQL Unicode};Port=5;", "DRIVER={PostgreSQL Unicode};Port=5;Protocol=7.4-2;"},
        {"DRIVER={PostgreSQL Unicode};Port=5", "DRIVER={PostgreSQL Unicode};Port=5;Protocol=7.4-2;"},
        {"protocol=7.4-1;Port=5;PROTOCOL=7.4;", "Port=5;Protocol=7.4-2;"},
        {"ConnSettings={SET x='Protocol=1'};Protocol=7.4-0",
         "ConnSettings={SET x='Protocol=1'};Protocol=7.4-2;"},
        {"", "Protocol=7.4-2;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withConnectAttribute(c.text, "Protocol", "7.4-2"), c.expected) << c.text;
    // Both A1 and a1 go, from the start and the end, and the remaining attribute keeps a closing
    // semicolon.
    EXPECT_EQ(withoutConnectAttribute("A1=7.4-1;Port=5;a1=0", "A1"), "Port=5;");
}
