#include "core/Log.h"
#include "core/UiServices.h"
#include "PrintQt.h"

#include <gtest/gtest.h>

TEST(Log, SilentReportShowsNothing)
{
    zeze::ScriptedUi ui;
    zeze::ScopedUi scope(&ui);
    EXPECT_EQ(zeze::ReportProblem(QStringLiteral("saving the Bulletin"), QString(), true),
              QStringLiteral("There was a problem saving the Bulletin"));
    EXPECT_TRUE(ui.messages.isEmpty());
}
