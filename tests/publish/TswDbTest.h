#pragma once
// A cZezeDB opened with the web publisher registered; tsw is its publisher.
#include "support/db/ZezeDbTest.h"

#include "publish/cZezeTSW.h"

namespace zeze::test {

class TswDbTest : public OpenZezeDbTest {
protected:
    void SetUp() override
    {
        cZezeTSW::RegisterWithDatabase();
        OpenZezeDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tsw = db->TSW();
        ASSERT_NE(tsw, nullptr);
    }

    cZezeTSW* tsw = nullptr;
};

} // namespace zeze::test
