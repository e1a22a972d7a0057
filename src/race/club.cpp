/*
 * Talks to the drag club over HTTP: it asks for a car's leaderboard, downloads a pass to race
 * against and sends the player's best passes. Requests return at once and their handlers later
 * change the state that callers see. The board and the download each follow their latest request
 * and forget an older one, while several sends may be under way together. A downloaded pass goes
 * into the shared passes, and PrepareRace then writes the profile values that make it the next
 * opponent.
 */
#include "race/club.h"

#include "platform/content/settings.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/http/http_fetcher.h"
#include "platform/store/profile_store.h"
#include "profile/keys.h"
#include "race/pass_recorder.h"
#include "race/shared_passes.h"

#include <algorithm>
#include <memory>

namespace race {
namespace {

// Each byte becomes two hexadecimal digits, hence the 64 characters IsKey asks for.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kLongestName = 20;
// A pass file is at most 64 KiB, a board of ten far less.
constexpr std::size_t kLongestAnswer = 96 * 1024;

// `text` cut to its first `most` UTF-8 characters.
std::string FirstCharacters(const std::string& text, std::size_t most)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls on
        // the first byte of character `most` + 1, so no character is split; a two-byte letter
        // counts once.
        if ((byte & 0xC0u) != 0x80u && ++characters > most)
            return text.substr(0, i);
    }
    return text;
}

std::string Trimmed(std::string text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.back()))
        text.pop_back();
    // The end is trimmed already, so a text of blanks alone is empty by now and gives an empty
    // result.
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    return std::string(first, text.end());
}

bool IsKey(const std::string& key)
{
    return key.size() == kKeyBytes * 2 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}

Club::Club(platform::HttpFetcher& http, platform::Settings& settings, platform::ProfileStore& store,
           SharedPasses& shared, PassRecorder& recorder, platform::Log& log)
    : m_http(http), m_settings(settings), m_store(store), m_shared(shared), m_recorder(recorder),
      m_log(log)
{}

Club::~Club()
{
    // The handlers capture `this`, so outstanding requests are forgotten before the object goes.
    // An id of 0 means no request.
    for (const std::uint64_t id : {m_topRequest, m_mineRequest, m_downloadRequest})
        if (id)
            m_http.Forget(id);
    for (const std::uint64_t id : m_sends)
        m_http.Forget(id);
}

std::string Club::Address() const
{
    std::string address = m_settings.Values().clubAddress;
    // The request paths begin with a slash, so trailing ones are dropped. An address of slashes
    // alone becomes empty, which the callers take as no club.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

std::string Club::Key()
{
    std::string key = m_store.GetString(profile::kClubKey);
    // A missing or malformed key is replaced and stored before it is used, so later calls return
    // the same one.
    if (!IsKey(key)) {
        key = platform::SecretHex(kKeyBytes);
        m_store.SetString(profile::kClubKey, key);
    }
    return key;
}

std::string Club::ClubName() const
{
    // Cutting comes before trimming, so a blank left at the end by the cut goes too.
    const std::string name =
        Trimmed(FirstCharacters(m_store.GetString(profile::kName), kLongestName));
    if (!name.empty())
        return name;
    // Reads the key without making one. Completed calls Key() first, so a sent pass has six digits
    // here rather than "?".
    const std::string key = m_store.GetString(profile::kClubKey);
    return "Driver " + (IsKey(key) ? key.substr(0, 6) : std::string("?"));
}

void Club::AskBoard(const std::string& car)
{
    // An answer for the car asked about before must not land on the new board.
    for (std::uint64_t* id : {&m_topRequest, &m_mineRequest})
        if (*id) {
            m_http.Forget(*id);
            *id = 0;
        }
    m_board = Board{};
    m_board.car = car;
    const std::string address = Address();
    if (address.empty())
        return;
    m_board.state = State::Waiting;
    m_topFailed = false;

    platform::HttpRequest top;
    top.url = address + "/v1/leaderboard/" + platform::PercentEncode(car) +
              "?limit=" + std::to_string(kTop);
    top.timeoutSeconds = kTimeoutSeconds;
    top.maxAnswerBytes = kLongestAnswer;
    // The id is stored when Send returns, so the handler has to run after that: it zeroes the id,
    // and BoardAnswered takes a zero as answered.
    m_topRequest = m_http.Send(std::move(top), [this](const platform::HttpAnswer& answer) {
        m_topRequest = 0;
        std::string problem;
        if (answer.status != 200 || !platform::ReadClubBoard(answer.body, m_board.top, problem)) {
            m_log.Warn("the club's board of " + m_board.car + ": " +
                       (answer.status == 0 ? answer.problem
                                           : "status " + std::to_string(answer.status) +
                                                 (problem.empty() ? "" : ", " + problem)));
            m_topFailed = true;
        }
        BoardAnswered();
    });

    // Read directly rather than through Key(), so looking at a board creates no key. Without one,
    // the top list alone completes the board.
    const std::string key = m_store.GetString(profile::kClubKey);
    if (!IsKey(key))
        return;
    platform::HttpRequest mine;
    mine.url = address + "/v1/leaderboard/" + platform::PercentEncode(car) + "/mine";
    mine.headers.push_back({"Authorization", "Bearer " + key});
    mine.timeoutSeconds = kTimeoutSeconds;
    mine.maxAnswerBytes = kLongestAnswer;
    // A failure here is not logged and does not fail the board; `mine` just stays empty.
    m_mineRequest = m_http.Send(std::move(mine), [this](const platform::HttpAnswer& answer) {
        m_mineRequest = 0;
        platform::ClubEntry entry;
        std::string problem;
        // 404: the player has no accepted pass with this car.
        if (answer.status == 200 && platform::ReadClubEntry(answer.body, entry, problem))
            m_board.mine = entry;
        BoardAnswered();
    });
}

void Club::BoardAnswered()
{
    // The answers may come in either order; the last one settles the state.
    if (m_topRequest || m_mineRequest)
        return;
    m_board.state = m_topFailed ? State::Unreachable : State::Ready;
    // An unreachable board shows no place of the player's own, even if that request succeeded.
    if (m_topFailed)
        m_board.mine.reset();
}

void Club::FetchPass(std::int64_t id)
{
    if (m_downloadRequest)
        m_http.Forget(m_downloadRequest);
    m_downloadRequest = 0;
    // Cleared so that the id of an earlier download cannot be taken for this one.
    m_downloadedId.clear();
    const std::string address = Address();
    if (address.empty()) {
        m_download = Download::Failed;
        return;
    }
    m_download = Download::Waiting;
    platform::HttpRequest request;
    request.url = address + "/v1/passes/" + std::to_string(id);
    request.timeoutSeconds = kTimeoutSeconds;
    request.maxAnswerBytes = kLongestAnswer;
    m_downloadRequest =
        m_http.Send(std::move(request), [this, id](const platform::HttpAnswer& answer) {
            m_downloadRequest = 0;
            std::string problem;
            // Import both checks the body and fills in the id that PrepareRace looks up later.
            if (answer.status == 200 && m_shared.Import(answer.body, problem, &m_downloadedId)) {
                m_download = Download::Ready;
                return;
            }
            // Status 0 carries the fetcher's own problem, 200 means Import refused the body, and
            // other answers are logged by status.
            m_log.Warn("the club's pass " + std::to_string(id) + ": " +
                       (answer.status == 0     ? answer.problem
                        : answer.status == 200 ? problem
                                               : "status " + std::to_string(answer.status)));
            m_download = Download::Failed;
        });
}

std::string Club::PrepareRace()
{
    // Looked up again because the entry may have gone since the download. An empty result means no
    // race was prepared and the profile is untouched.
    const SharedPasses::Entry* pass =
        m_download == Download::Ready ? m_shared.Find(m_downloadedId) : nullptr;
    if (!pass)
        return {};
    // One download prepares one race: a second call returns empty until FetchPass succeeds again.
    m_download = Download::None;
    m_store.SetString(profile::kRacePass, pass->id);
    // Nothing at stake: the director pays no prize in a race against a pass.
    m_store.SetInt(profile::kPrize, 0);
    m_store.SetInt(profile::kNetwork, 0);
    m_store.SetInt(profile::kLadderRung, 0);
    return pass->pass.scene;
}

void Club::Completed(const platform::PassData& pass)
{
    const platform::SettingsValues& settings = m_settings.Values();
    const std::string address = Address();
    if (!settings.clubSend || address.empty())
        return;
    // Only a pass equal to the recorder's best for its car is sent, so the recorder must have
    // taken it in before this call. A slower run ends here.
    const std::optional<platform::PassData> best = m_recorder.Best(pass.car);
    if (!best || !(*best == pass))
        return;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = address + "/v1/passes";
    request.headers.push_back({"Authorization", "Bearer " + Key()});
    // A name may hold characters outside ASCII, which percent-encoding makes fit for a header.
    request.headers.push_back({"X-Club-Name", platform::PercentEncode(ClubName())});
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = platform::PassText(pass);
    // The server replays the pass before it answers.
    request.timeoutSeconds = 4.0f * kTimeoutSeconds;
    request.maxAnswerBytes = kLongestAnswer;
    // The handler is built before Send returns the id it needs, so both share this cell, filled in
    // afterwards. The handler then uses it to take its own entry out of m_sends.
    auto id = std::make_shared<std::uint64_t>(0);
    *id = m_http.Send(std::move(request), [this, id](const platform::HttpAnswer& answer) {
        m_sends.erase(std::remove(m_sends.begin(), m_sends.end(), *id), m_sends.end());
        // Counts refusals and failed connections too; m_accepted counts only a 201 with a readable
        // entry.
        ++m_answered;
        platform::ClubEntry entry;
        std::string problem;
        if (answer.status == 201 && platform::ReadClubEntry(answer.body, entry, problem)) {
            ++m_accepted;
            m_log.Info("the club took the pass: place " + std::to_string(entry.rank));
            return;
        }
        const std::string reason = platform::ReadClubError(answer.body);
        m_log.Warn("the club did not take the pass: " +
                   (answer.status == 0 ? answer.problem
                                       : "status " + std::to_string(answer.status) +
                                             (reason.empty() ? "" : ", " + reason)));
    });
    m_sends.push_back(*id);
}

}
