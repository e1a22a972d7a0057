#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace club {

/// The longest race a pass may hold: a quarter mile takes any car of the game far less.
inline constexpr double kLongestPassSeconds = 60.0;

/// What a pass says of itself, or what its re-simulation found.
struct PassFacts
{
    /// The car's template name ("coupe").
    std::string car;
    /// The fixed step (0.02 s each) at which the car crossed the finish line.
    std::int64_t finishStep = 0;
    /// The quarter-mile time, seconds.
    double time = 0.0;
    /// The speed through the trap, km/h.
    double trap = 0.0;
};

/// A pass body as the club first reads it, before it is queued.
struct PassReading
{
    enum class Kind
    {
        /// A pass, to be re-simulated.
        Pass,
        /// Not a pass at all (not JSON, a field missing, out of range): 400.
        NotAPass,
        /// A pass the club refuses without re-simulating it (another content version, longer
        /// than kLongestPassSeconds): 422.
        Refused,
    };
    Kind kind = Kind::NotAPass;
    /// Why it is not a pass or refused.
    std::string reason;
    /// What the pass claims.
    PassFacts claimed;
};

/// The re-simulation's word on a pass.
struct PassVerdict
{
    bool accepted = false;
    /// Why it was refused.
    std::string reason;
    /// What the re-simulation computed (the car and, when it finished, its time and trap).
    PassFacts computed;
};

/// Reads and re-simulates passes with the game's own race. `Read` may be called from several
/// threads at once; `Replay` is one verifier's own (each verifier makes its own checker).
class PassChecker
{
public:
    virtual ~PassChecker() = default;
    /// Reads `text` as a pass file.
    virtual PassReading Read(std::string_view text) const = 0;
    /// Re-simulates `text` and compares its finish step with the claimed one. `cpuSeconds`
    /// bounds the processor time the replay may take; a replay that needs more is refused.
    virtual PassVerdict Replay(std::string_view text, double cpuSeconds) = 0;
};

}
