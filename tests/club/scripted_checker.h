#pragma once

#include "club/pass_check.h"

#include <sstream>
#include <string>

namespace clubtest {

/// A checker for the club's queue and API alone, whose "passes" are one line of text:
/// "pass CAR STEP TIME TRAP" is a pass that replays to exactly that; "edited CAR STEP TIME TRAP"
/// is a pass whose replay finishes elsewhere; "long CAR ..." is refused unreplayed; anything
/// else is not a pass. The club's server itself always runs the game's replay (ReplayChecker);
/// this one lets the tests of jobs, locks and answers make passes of any time at will.
class ScriptedChecker final : public club::PassChecker
{
public:
    club::PassReading Read(std::string_view text) const override
    {
        club::PassReading reading;
        std::string word;
        if (!Parse(text, word, reading.claimed)) {
            reading.reason = "not a scripted pass";
            return reading;
        }
        if (word == "long") {
            reading.kind = club::PassReading::Kind::Refused;
            reading.reason = "the pass is longer than 60 s of race time";
            return reading;
        }
        reading.kind = club::PassReading::Kind::Pass;
        return reading;
    }

    club::PassVerdict Replay(std::string_view text, double) override
    {
        club::PassVerdict verdict;
        std::string word;
        if (!Parse(text, word, verdict.computed)) {
            verdict.reason = "not a scripted pass";
            return verdict;
        }
        verdict.accepted = word == "pass";
        if (!verdict.accepted)
            verdict.reason = "the replay finished at another step";
        return verdict;
    }

private:
    static bool Parse(std::string_view text, std::string& word, club::PassFacts& facts)
    {
        std::istringstream in{std::string(text)};
        in >> word >> facts.car >> facts.finishStep >> facts.time >> facts.trap;
        return in && (word == "pass" || word == "edited" || word == "long");
    }
};

}
