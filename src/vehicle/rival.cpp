/*
 * Reads rivals and ladders from content, checks them, and turns a rival into the drive set-up and
 * looks its car takes. Checks come in two layers: the one registered with the rival sees that
 * rival's fields alone, while the RivalList codec loads each rival together with its car template
 * and compares it with both the car and the rungs before it. A codec hands over its builder only
 * when the whole value passed, so a ladder with one bad rival yields no list at all.
 */
#include "vehicle/rival.h"

#include "platform/core/text.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>

namespace vehicle {
namespace {

// The names `table` gives its entries, for a message: "AirStage, ExhaustStage, ...".
template <class Table, class Name> std::string Names(const Table& table, Name name)
{
    std::string names;
    for (const auto& entry : table)
        names += (names.empty() ? "" : ", ") + std::string(name(entry));
    return names;
}

// Reads an object whose keys are names of `table` and whose values are whole numbers from `lo`
// to `hi` into `out`, by the entry's place in the table.
template <class Table, class Name, std::size_t N>
bool ReadByName(const platform::ContentNode& n, const Table& table, Name name, int lo, int hi,
                std::array<int, N>& out)
{
    // `out` is indexed by the place in `table`, so N must equal the table's size; both callers
    // size their array from the same table. Entries whose key is absent keep what the caller put
    // there, which is 0 for both.
    if (!n.IsObject()) {
        n.Expected("an object of " + Names(table, name) + " and whole numbers");
        return false;
    }
    // A bad entry is reported and skipped instead of ending the loop, so one load shows the
    // problems of all keys. The result is still false, and entries already written to `out` are
    // then dropped by the callers.
    bool ok = true;
    for (const std::string& key : n.Keys()) {
        const platform::ContentNode& value = *n.Get(key);
        // The table's size stands for "not found", since no entry has that index.
        std::size_t index = table.size();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (name(table[i]) == key)
                index = i;
        if (index == table.size()) {
            value.Problem(platform::Quoted(key) + " is none of " + Names(table, name));
            ok = false;
            continue;
        }
        int v = 0;
        if (!platform::FieldCodec<int>::ReadValue(value, v) || v < lo || v > hi) {
            value.Expected("a whole number from " + std::to_string(lo) + " to " +
                           std::to_string(hi));
            ok = false;
            continue;
        }
        out[index] = v;
    }
    return ok;
}

}
}

namespace platform {

template <> struct FieldCodec<vehicle::StageLevels>
{
    static bool Read(const ContentNode& n, LoadContext&,
                     std::function<void(vehicle::StageLevels&, const InstanceContext&)>& b)
    {
        vehicle::StageLevels levels;
        if (!vehicle::ReadByName(
                n, profile::kEngineStages, [](const profile::EngineStage& s) { return s.key; }, 0,
                profile::kTopStage, levels.level))
            return false;
        // The levels are captured by value because the builder outlives this call; running it
        // overwrites all the stages of the target at once.
        b = [levels](vehicle::StageLevels& m, const InstanceContext&) { m = levels; };
        return true;
    }
    static std::string Print(const vehicle::StageLevels& v)
    {
        std::string s;
        for (int level : v.level)
            s += (s.empty() ? "" : " ") + std::to_string(level);
        return s;
    }
};

template <> struct FieldCodec<vehicle::BodyKit>
{
    static bool Read(const ContentNode& n, LoadContext&,
                     std::function<void(vehicle::BodyKit&, const InstanceContext&)>& b)
    {
        // No car is known here, so the upper bound is left open and only negative variants are
        // refused. The RivalList codec later compares each variant with the number the car has.
        vehicle::BodyKit kit;
        if (!vehicle::ReadByName(
                n, profile::kBodyParts, [](const profile::BodyPart& p) { return p.name; }, 0,
                std::numeric_limits<int>::max(), kit.variant))
            return false;
        b = [kit](vehicle::BodyKit& m, const InstanceContext&) { m = kit; };
        return true;
    }
    static std::string Print(const vehicle::BodyKit& v)
    {
        std::string s;
        for (int variant : v.variant)
            s += (s.empty() ? "" : " ") + std::to_string(variant);
        return s;
    }
};

// A ladder's rivals: a list of rival templates, each checked against its car and the others.
template <> struct FieldCodec<vehicle::RivalList>
{
    static bool Read(const ContentNode& n, LoadContext& ctx,
                     std::function<void(vehicle::RivalList&, const InstanceContext&)>& b)
    {
        std::vector<TemplateRef> list;
        std::vector<std::string> places;
        if (!FieldCodec<std::vector<TemplateRef>>::ReadList(n, ctx, list, places))
            return false;
        if (list.empty()) {
            n.Expected("at least one rival template");
            return false;
        }
        // Told where the template is named: in this file's array, or in the list file.
        auto problem = [&](std::size_t i, const std::string& what) {
            if (i < places.size())
                ctx.Located(places[i] + ": " + what);
            else
                n.At(i).Problem(what);
        };
        vehicle::RivalList read;
        bool ok = true;
        std::set<std::string> names;
        // Starting from 0 makes the first rung pay at least 1 dollar.
        int lastPrize = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The rival is read as data from its template, which gives this loop an object of its
            // own to complete (id, gears) before it is stored as const.
            std::unique_ptr<vehicle::rival> r =
                ReadRootComponent<vehicle::rival>(*list[i], "rival");
            if (!r) {
                problem(i, "the template " + Quoted(list[i]->source) +
                               " has no rival on its root object");
                ok = false;
                continue;
            }
            r->id = list[i]->root.name;
            const std::string who = "the rival " + Quoted(list[i]->source);
            // The set holds the shown names, not the template ids; insert reports false when the
            // name is already there.
            if (!names.insert(r->name).second) {
                problem(i, who + " has the name " + Quoted(r->name) + " of a rival before it");
                ok = false;
            }
            if (r->prize <= lastPrize) {
                problem(i, who + " pays " + std::to_string(r->prize) +
                               "$, no more than the rung before it (" + std::to_string(lastPrize) +
                               "$): prizes grow rung by rung");
                ok = false;
            }
            // Moves on even after a failure, so each rung is measured against its direct
            // neighbour: prizes 500, 300, 400 give one message, for the 300.
            lastPrize = r->prize;
            std::unique_ptr<vehicle::car> model = ReadRootComponent<vehicle::car>(*r->model, "car");
            for (std::size_t p = 0; model && p < profile::kBodyParts.size(); ++p) {
                const std::size_t variants = model->PartVariants(profile::kBodyParts[p]).size();
                // The cast cannot wrap, because the kit's reader refuses negative numbers. With 3
                // variants the indices 0 to 2 pass and 3 fails; a car with no variants of a part
                // fails even at the default 0.
                if (static_cast<std::size_t>(r->kit.variant[p]) >= variants) {
                    problem(i, who + " fits variant " + std::to_string(r->kit.variant[p]) +
                                   " of its " + std::string(profile::kBodyParts[p].name) +
                                   ", but " + Quoted(r->model->source) + " has " +
                                   std::to_string(variants));
                    ok = false;
                }
            }
            // Must come before the count check below: a rival that leaves its gears out takes the
            // car's and then matches in number.
            if (model && r->Gears.empty())
                r->Gears = model->Gears;
            if (model && r->Gears.size() != model->Gears.size()) {
                problem(i, who + " sets " + std::to_string(r->Gears.size()) + " gears, but " +
                               Quoted(r->model->source) + " has " +
                               std::to_string(model->Gears.size()));
                ok = false;
            }
            // The model comes straight from the template, so its MaxRPM is the factory figure. For
            // 7000 the range is 5500 to 7500. Without a model the range is not used, as the check
            // below asks for one first.
            const vehicle::RevLimits limits = vehicle::RevLimitsFor(model ? model->MaxRPM : 0);
            // A limit is inside the range exactly when Hold leaves it unchanged: 7600 would come
            // back as 7500 and be reported. 0 means the car's own limit and is not checked.
            if (model && r->MaxRPM != 0 && limits.Hold(r->MaxRPM) != r->MaxRPM) {
                problem(i, who + " revs to " + std::to_string(r->MaxRPM) + " rpm, outside the " +
                               std::to_string(limits.lowest) + " to " +
                               std::to_string(limits.highest) + " rpm " + Quoted(r->model->source) +
                               " allows");
                ok = false;
            }
            read.rivals.push_back(std::move(r));
        }
        if (!ok)
            return false;
        // The captured list is copied into every ladder built from it, but the copies share the
        // same const rivals through their shared pointers. A std::function needs a closure that
        // can be copied, which unique pointers would prevent.
        b = [read](vehicle::RivalList& m, const InstanceContext&) { m = read; };
        return true;
    }
    static std::string Print(const vehicle::RivalList& v)
    {
        std::string s;
        for (const auto& r : v.rivals)
            s += (s.empty() ? "" : " ") + r->id;
        return s;
    }
};

}

namespace vehicle {

profile::DriveSetUp rival::Drive() const
{
    // The stock set-up is the base; stages, gears and rev limit are then laid over it, and
    // whatever else it holds stays stock.
    profile::DriveSetUp drive = profile::StockSetUp(model ? model->root.name : "");
    drive.stages = stages.level;
    // The smaller of the two sizes bounds the copy. Gears beyond the set-up's room are left out,
    // and places beyond the rival's last gear keep their stock value.
    std::copy_n(Gears.begin(), std::min(Gears.size(), drive.gears.size()), drive.gears.begin());
    // 0 is passed on as it is, meaning the template's own limit.
    drive.revLimit = MaxRPM;
    return drive;
}

CarLooks rival::Looks() const
{
    CarLooks looks;
    // Variants go over by position, in the order of profile::kBodyParts.
    looks.parts = kit.variant;
    looks.rims = rims;
    looks.body = BodyColor;
    looks.neon = NeonColor;
    return looks;
}

std::unique_ptr<ladder> ReadLadder(const platform::Prefab& prefab)
{
    // The name must match the one `ladder` is registered under below.
    return platform::ReadRootComponent<ladder>(prefab, "ladder");
}

void RegisterRivalComponents(platform::ComponentRegistry& registry)
{
    using platform::ContentNode;
    using platform::DefLookup;
    // The check at the end sees raw content nodes, before any car is known. Absent fields and
    // values of another type are passed over in it, so its messages concern only values of the
    // right type that are out of range.
    registry.Register<rival>("rival")
        .Field("name", &rival::name)
        .Required()
        .Field("line", &rival::line)
        .Required()
        .Field("car", &rival::model)
        .Required()
        .Field("stages", &rival::stages)
        .Field("kit", &rival::kit)
        .Field("rims", &rival::rims)
        .Field("Gears", &rival::Gears)
        .Field("MaxRPM", &rival::MaxRPM)
        .Field("BodyColor", &rival::BodyColor)
        .Field("NeonColor", &rival::NeonColor)
        .Field("prize", &rival::prize)
        .Required()
        .Check([](const ContentNode& fields, const DefLookup&) {
            for (const char* text : {"name", "line"})
                if (const ContentNode* t = fields.Get(text);
                    t && t->IsString() && t->AsString().empty())
                    t->Expected("a text that is not empty");
            if (const ContentNode* p = fields.Get("prize"); p && p->IsNumber() && p->AsNumber() < 1)
                p->Expected("a prize of at least 1 dollar");
            if (const ContentNode* r = fields.Get("rims"); r && r->IsNumber() && r->AsNumber() < 0)
                r->Expected("a rim index of 0 or more");
            if (const ContentNode* m = fields.Get("MaxRPM");
                m && m->IsNumber() && m->AsNumber() < 0)
                m->Expected("a rev limit above 0, or 0 for the car's own");
            const ContentNode* gears = fields.Get("Gears");
            if (!gears || !gears->IsArray())
                return;
            // Each top speed must be strictly above the last, starting from 0. An empty array
            // passes, and the ladder then fills in the car's gears.
            double last = 0.0;
            for (std::size_t i = 0; i < gears->Size(); ++i) {
                const ContentNode& top = gears->At(i);
                if (!top.IsNumber())
                    continue;
                if (top.AsNumber() <= last)
                    top.Expected("a top speed above the gear before it (and above 0), km/h");
                // Updated after a failure too: 80, 70, 75 gives one message, for the 70.
                last = top.AsNumber();
            }
        });

    registry.Register<ladder>("ladder")
        .Field("strip", &ladder::strip)
        .Required()
        .Field("title", &ladder::title)
        .Required()
        .Field("rivals", &ladder::rivals)
        .Required();
}

}
