// RowValues: the statements made from a row's column names.
#include "db/stores/StoreSql.h"

#include <gtest/gtest.h>

#include <cstring>

using zeze::RowValues;

// Names are kept per thread by address; a buffer reused for another name at
// the same address must give the new name, not the one kept.
TEST(RowValues, ColumnNamesFromAReusedBufferAreTheirOwn)
{
    char name[16];
    std::strcpy(name, "Title");
    RowValues first(QStringLiteral("Stories"));
    first.set(name, 1).set("Body", QStringLiteral("b"));
    std::strcpy(name, "Author");
    RowValues second(QStringLiteral("Stories"));
    second.set(name, 2).set("Body", QStringLiteral("c"));
    EXPECT_EQ(first.columns(), (QStringList{"Title", "Body"}));
    EXPECT_EQ(second.columns(), (QStringList{"Author", "Body"}));
    EXPECT_EQ(second.values(), (QVariantList{2, QStringLiteral("c")}));
    EXPECT_EQ(second.insertSql(), QStringLiteral("INSERT INTO [Stories] ([Author],[Body]) VALUES (?,?)"));
}
