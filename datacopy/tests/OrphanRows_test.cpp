/*
 * Checks ParseForeignKey against single statements: a foreign key clause yields the child table,
 * its columns, the parent table and the parent's columns, all upper-cased even from lower-case
 * input and across a line break, while a primary key, an index or a quoted column name yields
 * nothing.
 */
#include "OrphanRows.h"

#include <gtest/gtest.h>

TEST(ParseForeignKey, Statements) {
    const struct {
        const char* statement;
        bool parsed;
        const char* child;
        QStringList columns;
        const char* parent;
        QStringList parentColumns;
    } cases[] = {
        {"ALTER TABLE VORGANG ADD CONSTRAINT FK_VORGANG_KUNDEN\n  FOREIGN KEY (KUNDEN_ID) REFERENCES KUNDEN "
         "(KUNDEN_ID)",
         true,
         "VORGANG",
         {"KUNDEN_ID"},
         "KUNDEN",
         {"KUNDEN_ID"}},
        {"alter table pos add foreign key (a, b) references kopf on delete cascade",
         true,
         "POS",
         {"A", "B"},
         "KOPF",
         {}},
        {"ALTER TABLE X ADD CONSTRAINT FK FOREIGN KEY (A) REFERENCES Y(B) ON DELETE SET NULL",
         true,
         "X",
         {"A"},
         "Y",
         {"B"}},
        {"ALTER TABLE X ADD CONSTRAINT PK_X PRIMARY KEY (A)", false, "", {}, "", {}},
        {"CREATE INDEX IX ON X (A)", false, "", {}, "", {}},
        {"ALTER TABLE X ADD FOREIGN KEY (\"a b\") REFERENCES Y (C)", false, "", {}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const auto key = ParseForeignKey(c.statement);
        // A reference without a column list, as in the second case, leaves parentColumns empty,
        // and an ON DELETE clause after the reference changes nothing.
        ASSERT_EQ(key.has_value(), c.parsed);
        if (!key) continue;
        EXPECT_EQ(key->child, c.child);
        EXPECT_EQ(key->columns, c.columns);
        EXPECT_EQ(key->parent, c.parent);
        EXPECT_EQ(key->parentColumns, c.parentColumns);
    }
}
