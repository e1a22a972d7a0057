/*
 * Runs the club server end to end over HTTP, posting recorded passes and reading back the
 * leaderboard, the stored passes and the table counts. The suite records two passes once, a plain
 * hatch and a quicker one, and its tests read these texts or edit copies of them. Each test starts
 * a server on the fixture's database and talks to it through a client bound to that server's port.
 * A test that starts a further server therefore needs a further client.
 */
#include "club_db.h"
#include "pass_maker.h"

#include "club/club_server.h"
#include "club/replay_checker.h"

#include "platform/core/log.h"
#include "platform/server/http_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// One character stands for one player. The key must have its full length, as a short one is
// answered with 400.
std::string KeyOf(char digit)
{
    return std::string(64, digit);
}

// The name goes into the header as given and the server undoes percent escapes in it, so a newline
// is passed as "%0A" and a lone "%4" is a broken name.
std::vector<std::pair<std::string, std::string>> Player(char key, const std::string& name)
{
    return {{"Authorization", "Bearer " + KeyOf(key)}, {"X-Club-Name", name}};
}

class ClubApi : public testing::Test
{
protected:
    // Both texts are made before the first test. The second recipe differs from the first in turbo
    // and tires alone, so both passes land on the hatch board and the tests can count on the
    // second being quicker.
    static void SetUpTestSuite()
    {
        std::string error;
        s_hatch = new std::string(clubtest::RecordPass(clubtest::Variety(0), error));
        ASSERT_FALSE(s_hatch->empty()) << error;
        clubtest::PassRecipe quicker = clubtest::Variety(0);
        quicker.turbo = 5;
        quicker.tires = 5;
        s_quickHatch = new std::string(clubtest::RecordPass(quicker, error));
        ASSERT_FALSE(s_quickHatch->empty()) << error;
    }

    static void TearDownTestSuite()
    {
        // If the first recording failed, the second pointer is still null, and deleting null does
        // nothing.
        delete s_hatch;
        delete s_quickHatch;
    }

    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so without a database the test
        // reports the reason and stops.
        ASSERT_FALSE(m_db.Url().empty()) << m_db.Problem();
        m_log.SetQuiet(true);
        m_server = Start(2);
        ASSERT_TRUE(m_server);
        m_client = std::make_unique<platform::HttpClient>("127.0.0.1", m_server->Port(), 30.0);
    }

    // Port 0 lets the system choose a free port, which callers read back with Port(), so several
    // servers can run side by side. A rate of 0 leaves requests unlimited, and the burst follows
    // the rate: 2 per second allows 4 at once. The key rate stays 0, so only the address limit can
    // answer 429.
    std::unique_ptr<club::ClubServer> Start(int verifiers, double rate = 0.0,
                                            double cpuSeconds = 2.0)
    {
        club::ClubOptions options;
        options.db = m_db.Url();
        options.port = 0;
        options.verifiers = verifiers;
        options.httpWorkers = 8;
        options.addressRate = rate;
        options.addressBurst = rate * 2;
        options.keyRate = 0.0;
        options.answerSeconds = 20.0;
        options.cpuSeconds = cpuSeconds;
        auto server = std::make_unique<club::ClubServer>(
            options, [] { return std::make_unique<club::ReplayChecker>(); }, m_log);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        std::string error;
        EXPECT_TRUE(server->Start(error)) << error;
        return server;
    }

    platform::HttpReply Send(const std::string& body, char key = 'a',
                             const std::string& name = "Ana")
    {
        return m_client->Post("/v1/passes", body, Player(key, name));
    }

    // Asks m_server unless another client is given. The limit of 100 is the highest accepted,
    // since 101 is answered with 400.
    json Board(const std::string& car, platform::HttpClient* client = nullptr)
    {
        const platform::HttpReply reply =
            (client ? client : m_client.get())->Get("/v1/leaderboard/" + car + "?limit=100");
        EXPECT_EQ(reply.status, 200) << reply.body;
        return json::parse(reply.body, nullptr, false);
    }

    // Looks into the database over its own connection, so it also sees rows that no request would
    // show. The table name goes into the statement as it is.
    std::int64_t Count(const char* table)
    {
        auto db = m_db.Connect();
        return db->Exec(std::string("SELECT count(*) FROM ") + table).Int(0, 0);
    }

    static std::string* s_hatch;
    static std::string* s_quickHatch;
    // Members are destroyed from the last to the first, so the client and the server go before the
    // log and the database they were started with. Keep this order.
    clubtest::TestDatabase m_db;
    platform::Log m_log;
    std::unique_ptr<club::ClubServer> m_server;
    std::unique_ptr<platform::HttpClient> m_client;
};

std::string* ClubApi::s_hatch = nullptr;
std::string* ClubApi::s_quickHatch = nullptr;

// One edit of a pass file and what the club answers it with.
struct Edit
{
    const char* what;
    // Changes the parsed pass in place. The lambdas capture nothing, which lets them convert to a
    // plain function pointer.
    void (*apply)(json& pass);
};

// Each edit leaves a pass that can still be read, so the answer is 422 for what it claims and not
// 400 for its form.
const Edit kEdits[] = {
    {"a quicker claimed time",
     [](json& p) { p["finish"]["time"] = p["finish"]["time"].get<double>() - 0.3; }},
    {"a faster claimed trap",
     [](json& p) { p["finish"]["trap"] = p["finish"]["trap"].get<double>() + 9.0; }},
    {"an earlier finish step",
     [](json& p) { p["finish"]["step"] = p["finish"]["step"].get<int>() - 5; }},
    {"a stage above 5", [](json& p) { p["setup"]["ints"]["hatchTurboStage"] = 6; }},
    {"a gearbox setting no slider gives",
     [](json& p) { p["setup"]["floats"]["hatchGear1Ratio"] = 9.5; }},
    {"a race longer than 60 s", [](json& p) { p["finish"]["time"] = 61.0; }},
    {"another content version", [](json& p) { p["content"] = "0123456789abcdef"; }},
    {"a red light claimed", [](json& p) { p["finish"]["redLight"] = true; }},
    {"a pro launch claimed for a car that left at the green",
     [](json& p) { p["proLaunch"] = true; }},
    {"inputs moved earlier",
     [](json& p) {
         for (json& input : p["inputs"]) {
             if (input["input"] == "gas-down")
                 continue;
             // Held at 0 because a negative step would be refused as malformed, with 400: an input
             // at step 4 goes to 0, not to -6.
             input["frame"] = std::max(0, input["frame"].get<int>() - 12);
             input["step"] = std::max(0, input["step"].get<int>() - 10);
         }
     }},
    {"a shift faster than the clutch allows",
     [](json& p) {
         // Every shift after the first moved to right after the one before it.
         json* last = nullptr;
         for (json& input : p["inputs"]) {
             if (input["input"] != "shift-up")
                 continue;
             if (last) {
                 input["frame"] = (*last)["frame"].get<int>() + 1;
                 input["step"] = (*last)["step"].get<int>() + 1;
             }
             // Points at the shift just moved, so the moves chain: shifts at frames 100, 200 and
             // 300 end at 100, 101 and 102.
             last = &input;
         }
     }},
};

TEST_F(ClubApi, EditedPassesAreRefusedAndOnlyTheUneditedOneIsListed)
{
    const json pass = json::parse(*s_hatch);
    for (const Edit& edit : kEdits) {
        // A fresh copy for each edit, so no refusal can be owed to an earlier one.
        json edited = pass;
        edit.apply(edited);
        const platform::HttpReply reply = Send(edited.dump());
        EXPECT_EQ(reply.status, 422) << edit.what << ": " << reply.body;
        const json body = json::parse(reply.body, nullptr, false);
        EXPECT_TRUE(body.contains("error")) << edit.what << ": " << reply.body;
    }
    EXPECT_TRUE(Board("hatch")["entries"].empty());

    // Sent with the same key and name as the refused edits, so this also shows that refusals do
    // not shut a player out.
    const platform::HttpReply accepted = Send(*s_hatch);
    ASSERT_EQ(accepted.status, 201) << accepted.body;
    const json answer = json::parse(accepted.body);
    EXPECT_EQ(answer["car"], "hatch");
    EXPECT_NEAR(answer["time"].get<double>(), pass["finish"]["time"].get<double>(), 1e-6);
    EXPECT_NEAR(answer["trap"].get<double>(), pass["finish"]["trap"].get<double>(), 1e-3);
    EXPECT_EQ(answer["rank"], 1);
    const json board = Board("hatch");
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["name"], "Ana");
    EXPECT_EQ(board["entries"][0]["id"], answer["id"]);
    EXPECT_EQ(board["entries"][0]["rank"], 1);

    // The stored pass comes back as it was sent, to be raced.
    const platform::HttpReply stored =
        m_client->Get("/v1/passes/" + std::to_string(answer["id"].get<std::int64_t>()));
    EXPECT_EQ(stored.status, 200);
    // Compared as text, so the server must keep the body it received and not a rewritten form of
    // the same JSON.
    EXPECT_EQ(stored.body, *s_hatch);
    const platform::HttpReply mine =
        m_client->Get("/v1/leaderboard/hatch/mine", {{"Authorization", "Bearer " + KeyOf('a')}});
    ASSERT_EQ(mine.status, 200) << mine.body;
    EXPECT_EQ(json::parse(mine.body)["rank"], 1);
}

TEST_F(ClubApi, ABadRequestGetsItsStatusAndChangesNothing)
{
    std::string truncated = s_hatch->substr(0, s_hatch->size() / 2);
    json wrongKind = json::parse(*s_hatch);
    wrongKind["frames"] = "many";
    json negative = json::parse(*s_hatch);
    negative["inputs"][1]["step"] = -4;
    // Only 3000 bytes, so it is refused for its nesting and not for its size.
    std::string deep(3000, '[');
    struct Bad
    {
        const char* what;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    };
    // A request that cannot be read gets 400, while a readable name that breaks the rules gets
    // 422. The oversized body is a good pass behind 71680 spaces, which JSON permits, so only its
    // length can refuse it.
    const std::vector<Bad> bad = {
        {"not JSON", "hello", Player('a', "Ana"), 400},
        {"a truncated pass", truncated, Player('a', "Ana"), 400},
        {"a field of the wrong kind", wrongKind.dump(), Player('a', "Ana"), 400},
        {"a negative step", negative.dump(), Player('a', "Ana"), 400},
        {"deep nesting", deep, Player('a', "Ana"), 400},
        {"oversized", std::string(70 * 1024, ' ') + *s_hatch, Player('a', "Ana"), 413},
        {"no key", *s_hatch, {{"X-Club-Name", "Ana"}}, 400},
        {"a short key", *s_hatch, {{"Authorization", "Bearer abc"}, {"X-Club-Name", "Ana"}}, 400},
        {"no name", *s_hatch, {{"Authorization", "Bearer " + KeyOf('a')}}, 400},
        {"a name too long", *s_hatch, Player('a', "abcdefghijklmnopqrstuvwxyz"), 422},
        {"a name with a newline", *s_hatch, Player('a', "Ana%0A"), 422},
        {"a broken escape", *s_hatch, Player('a', "Ana%4"), 400},
    };
    for (const Bad& each : bad) {
        const platform::HttpReply reply = m_client->Post("/v1/passes", each.body, each.headers);
        EXPECT_EQ(reply.status, each.status) << each.what << ": " << reply.body << reply.error;
        if (reply.status == 0) // a refused connection: the next request needs a new one
            m_client = std::make_unique<platform::HttpClient>("127.0.0.1", m_server->Port(), 30.0);
    }
    // Car names are case sensitive here. Pass 0 is a malformed id, while 77 is a proper one that
    // nobody has.
    EXPECT_EQ(m_client->Get("/v1/leaderboard/Hatch").status, 400);
    EXPECT_EQ(m_client->Get("/v1/leaderboard/hatch?limit=101").status, 400);
    EXPECT_EQ(m_client->Get("/v1/passes/0").status, 400);
    EXPECT_EQ(m_client->Get("/v1/passes/77").status, 404);
    EXPECT_EQ(m_client->Get("/v1/nothing").status, 404);
    EXPECT_EQ(Count("passes"), 0);
    // A refused first pass must not leave its sender behind as a player either.
    EXPECT_EQ(Count("players"), 0);
}

TEST_F(ClubApi, AClientThatSendsTooFastIsToldToWait)
{
    auto limited = Start(0, 2.0);
    platform::HttpClient client("127.0.0.1", limited->Port(), 10.0);
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        const platform::HttpReply reply = client.Get("/v1/leaderboard/hatch");
        if (reply.status == 429) {
            ++refused;
            EXPECT_GE(std::stoi(reply.Header("Retry-After")), 1);
        }
    }
    // A burst of twice the rate goes through; the rest of a tight loop does not.
    EXPECT_GE(refused, 5);
    // Of 10 requests 4 pass as the burst, which leaves 6 refused. One fewer is allowed because a
    // loop of half a second earns one more request at 2 per second.
    EXPECT_LE(refused, 6);
}

TEST_F(ClubApi, AReplayOverItsProcessorBudgetIsRefused)
{
    // Start would otherwise run before the assignment drops the old server, and both would be
    // alive at once. The fixture's client still points to the old port, hence the new client
    // below.
    m_server.reset();
    m_server = Start(1, 0.0, 0.0005);
    platform::HttpClient client("127.0.0.1", m_server->Port(), 30.0);
    const platform::HttpReply reply = client.Post("/v1/passes", *s_hatch, Player('a', "Ana"));
    EXPECT_EQ(reply.status, 422);
    EXPECT_NE(reply.body.find("processor time"), std::string::npos) << reply.body;
    EXPECT_TRUE(Board("hatch", &client)["entries"].empty());
}

TEST_F(ClubApi, NobodyChangesAnotherPlayersEntries)
{
    ASSERT_EQ(Send(*s_hatch, 'a', "Ana").status, 201);
    // Another player may not take the name, nor send as Ana without her key.
    const platform::HttpReply taken = Send(*s_quickHatch, 'b', "ANA");
    // Names are compared without regard to case. The refusal does not bind the key, which is
    // accepted as Bo next.
    EXPECT_EQ(taken.status, 422) << taken.body;
    const platform::HttpReply own = Send(*s_quickHatch, 'b', "Bo");
    ASSERT_EQ(own.status, 201) << own.body;
    EXPECT_EQ(json::parse(own.body)["rank"], 1);
    const json board = Board("hatch");
    ASSERT_EQ(board["entries"].size(), 2u);
    EXPECT_EQ(board["entries"][0]["name"], "Bo");
    EXPECT_EQ(board["entries"][1]["name"], "Ana");
    // Ana's slower pass later does not move her best; her quicker one does.
    ASSERT_EQ(Send(*s_hatch, 'a', "Ana").status, 201);
    EXPECT_EQ(Board("hatch")["entries"][1]["name"], "Ana");
    const platform::HttpReply quicker = Send(*s_quickHatch, 'a', "Ana");
    ASSERT_EQ(quicker.status, 201);
    // Ana sends the very text Bo sent, so their times are equal, and she is still expected at rank
    // 1. The board keeps two entries because each player has one.
    EXPECT_EQ(json::parse(quicker.body)["rank"], 1);
    EXPECT_EQ(Board("hatch")["entries"].size(), 2u);
}

TEST_F(ClubApi, TwoServersOnOneDatabaseGiveTheSameBoard)
{
    auto second = Start(1);
    platform::HttpClient other("127.0.0.1", second->Port(), 30.0);
    const std::vector<std::string> names = {"Ana", "Bo", "Cy", "Di"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Ana and Cy send the slower pass to the first server, Bo and Di the quicker one to the
        // second.
        platform::HttpClient& client = i % 2 ? other : *m_client;
        const std::string& pass = i % 2 ? *s_quickHatch : *s_hatch;
        const platform::HttpReply reply =
            client.Post("/v1/passes", pass, Player(static_cast<char>('a' + i), names[i]));
        EXPECT_EQ(reply.status, 201) << reply.body;
    }
    const json one = Board("hatch");
    EXPECT_EQ(one["entries"].size(), 4u);
    // The whole answers are compared, so the two pairs of equal times must also come in the same
    // order from both servers.
    EXPECT_EQ(one, Board("hatch", &other));
}

}
