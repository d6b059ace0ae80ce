#pragma once

#include "core/model/fleet_writer.h"
#include "logic/app_delegate.h"
#include "logic/setting_keys.h"
#include "tests/support/fakes.h"
#include "tests/support/fleet_builder.h"

#include <algorithm>
#include <gtest/gtest.h>

// The application driven with fakes and a clock the tests move: what the tests of
// tests/logic/app_*_test.cpp share.
namespace morrowlamp::testing {

using namespace std::chrono_literals;

inline const std::string hubAddress = "https://box.lan:8490";
// Requests are looked up by a part of their address, so the question mark matters: without it this
// would match the wait path too.
inline const std::string fleetPath = "/api/v1/fleet?";
inline const std::string waitPath = "/api/v1/fleet/wait";
inline const std::string manifestPath = "/linux/latest.json";

inline TransportResponse fleetAnswer(const Fleet& fleet) {
    return {200, FleetWriter::toJson(fleet)};
}
inline TransportResponse generation(std::uint64_t gen) {
    return {200, "{\"gen\":" + std::to_string(gen) + "}"};
}

inline Fleet twoProblems() {
    // One bad, one warning and one fine server: two need attention, and the worst is bad.
    return fleet({reachable("web1", {problem("bad", "disk full")}, "bad"),
                  reachable("db1", {problem("warn", "lag", 1, "c2")}, "warn"), reachable("mail")});
}

class AppTest : public ::testing::Test, protected FakeRig {
protected:
    void pairStored(const std::string& token = "tok") {
        settings.values[std::string(SettingKeys::hub)] = hubAddress;
        keychain.tokens[hubAddress] = token;
    }

    AppDelegate& launched() {
        // The new delegate is built before the assignment destroys the old one. A test that needs
        // the old one finished first resets app itself.
        app = std::make_unique<AppDelegate>(services());
        app->launch();
        return *app;
    }

    // Launch paired, and answer the first read with `first`.
    AppDelegate& watching(const Fleet& first = twoProblems()) {
        pairStored();
        launched();
        EXPECT_TRUE(transport->answer(fleetPath, fleetAnswer(first)));
        return *app;
    }

    // Answers every probe pending (a wait since 0, once the first wait was answered)
    // with `result`, in turn: how many were answered.
    std::size_t answerProbes(const TransportResult& result) {
        std::size_t answered = 0;
        while (transport->answer("wait?since=0", result)) {
            ++answered;
        }
        return answered;
    }

    // Tries the pairing window's call with `address` and a code: the request it sends.
    std::shared_ptr<FakeTransport::Call> tryPairing(const PairRequest& request,
                                                    const std::string& address) {
        request.pair(address, "ABCD-EFGH", std::nullopt, [](const PairRequest::Outcome&) {});
        return transport->calls.back();
    }

    std::unique_ptr<AppDelegate> app;
};

inline bool hasEntry(const std::vector<MenuEntry>& menu, const std::string& title) {
    return std::any_of(menu.begin(), menu.end(),
                       [&](const MenuEntry& entry) { return entry.title == title; });
}

} // namespace morrowlamp::testing
