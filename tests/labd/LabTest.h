/*
 * A fixture that starts its own lab server for a test and posts raw requests to that server's
 * port.
 */
#pragma once

#include "LabServer.h"
#include "LabWire.h"
#include "TempEnvironment.h"

namespace ovo::test {

// A test against a real ovo-labd of its own.
class LabTest : public OvoTest {
protected:
    TLabServer& StartLab(const TLabServer::TOptions& options = {})
    {
        // A second call replaces the server, destroying the previous one.
        Lab = std::make_unique<TLabServer>(options);
        EXPECT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        return *Lab;
    }

    THttpAnswer Post(const TWireRequest& request, int timeoutMs = 10000) const
    {
        // Each post opens a fresh connection, which requires StartLab to have been called first.
        return Exchange(Lab->Port(), request.Bytes(), timeoutMs);
    }

    std::unique_ptr<TLabServer> Lab;
};

} // namespace ovo::test
