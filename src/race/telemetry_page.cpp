/*
 * Records the player's run and shows it as two graphs with labels, hints and a comparison with the
 * best pass. OnFixedStep feeds the sampler from the start signal on, and OnLateFixedStep closes
 * the recording once the time slip has the player finished. Show swaps the slip for the page and
 * calls Fill, which rebuilds the graph lines from the trace but reuses its label objects by name.
 * The best pass is fetched at the first sampled step and replayed only when the page is filled.
 * Export asks the recorder again, so it writes the best pass as it stands at that moment.
 */
#include "race/telemetry_page.h"

#include "platform/content/registry.h"
#include "platform/content/settings.h"
#include "platform/core/world.h"
#include "platform/ui/widgets.h"
#include "race/pass_recorder.h"
#include "race/race_hud.h"
#include "race/shared_passes.h"
#include "race/time_slip.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace race {

namespace {

using platform::Color;
using platform::GraphLine;
using platform::Vec2;

const Color kRpm{1.0f, 0.58f, 0.18f, 1.0f};
const Color kSpeed{0.32f, 0.78f, 1.0f, 1.0f};
const Color kBoost{0.45f, 0.9f, 0.4f, 1.0f};
const Color kNitrous{0.86f, 0.42f, 1.0f, 1.0f};
const Color kGrid{1.0f, 1.0f, 1.0f, 0.12f};
const Color kMark{1.0f, 1.0f, 1.0f, 0.4f};
const Color kShift{1.0f, 1.0f, 1.0f, 1.0f};
const Color kAxisText{0.72f, 0.77f, 0.84f, 1.0f};
// Read with the same index as kTelemetryMarks, so both lists must keep the same order and length.
const char* const kMarkNames[] = {"60 ft", "330 ft", "660 ft", "1000 ft"};

// The best pass's colour: the run's, paled toward white and see-through.
Color Lighter(Color c)
{
    // Moves each channel 55 % of the way to white and sets alpha to 0.5 whatever it was: a channel
    // of 0.58 becomes 0.58 + 0.42 * 0.55 = 0.811.
    return {c.r + (1.0f - c.r) * 0.55f, c.g + (1.0f - c.g) * 0.55f, c.b + (1.0f - c.b) * 0.55f,
            0.5f};
}

// Rounds up to a multiple of `step`, but never below one step, so an axis made with it cannot have
// a zero range: Ceil(1.2, 0.5) is 1.5 and Ceil(0, 40) is 40.
float Ceil(float value, float step)
{
    return std::max(step, std::ceil(value / step) * step);
}

std::string Whole(float value)
{
    return std::to_string(static_cast<int>(std::lround(value)));
}

float SpeedIn(float kmh, SpeedUnit unit)
{
    return unit == SpeedUnit::Mph ? kmh / platform::kKmhPerMph : kmh;
}

// The curves of one run: engine speed and road speed on the chart, boost and each stretch of
// nitrous on the strip, and the shift ticks.
void AddRun(const TelemetryTrace& trace, bool best, SpeedUnit unit, Vec2 time, float rpmTop,
            float speedTop, float boostTop, std::vector<GraphLine>& chart,
            std::vector<GraphLine>& strip)
{
    const auto colour = [best](Color c) { return best ? Lighter(c) : c; };
    const float width = best ? 2.0f : 3.0f;
    // Each line carries its own value range, which lets rpm and speed share one chart. `time`
    // holds the start of the time axis in x and its end in y.
    GraphLine rpm{{}, {time.x, 0.0f}, {time.y, rpmTop}, colour(kRpm), width};
    GraphLine speed{{}, {time.x, 0.0f}, {time.y, speedTop}, colour(kSpeed), width};
    GraphLine boost{{}, {time.x, 0.0f}, {time.y, boostTop}, colour(kBoost), width};
    std::vector<GraphLine> nitrous;
    for (const TelemetrySample& s : trace.samples) {
        rpm.points.push_back({s.time, s.rpm});
        // speedTop is already in `unit`, so each sample is converted before it is plotted against
        // it.
        speed.points.push_back({s.time, SpeedIn(s.kmh, unit)});
        boost.points.push_back({s.time, s.boost});
        // Samples 0.02 s apart join one stretch; a gap of 0.04 s, one sample without nitrous,
        // opens a new one. The points lie at 0 in a shifted range, which puts this run's band 86 %
        // of the way up the strip and the best pass's at 70 %, so the two do not cover each other.
        if (s.nitrous) {
            // Each stretch of nitrous is a band along the top of the strip.
            if (nitrous.empty() || nitrous.back().points.back().x < s.time - 0.03f)
                nitrous.push_back({{{s.time, 0.0f}},
                                   {time.x, best ? -0.7f : -0.86f},
                                   {time.y, best ? 0.3f : 0.14f},
                                   colour(kNitrous),
                                   best ? 4.0f : 7.0f});
            // The sample that opens a stretch is added twice, so even a single one gives a line
            // with two points.
            nitrous.back().points.push_back({s.time, 0.0f});
        }
    }
    chart.push_back(std::move(rpm));
    chart.push_back(std::move(speed));
    for (const TelemetryShift& shift : trace.shifts) {
        const auto r = static_cast<float>(shift.rpm);
        // The tick reaches 3.5 % of the axis to either side: on an 8000 rpm axis a shift at 6900
        // is drawn from 6620 to 7180.
        chart.push_back({{{shift.time, r - rpmTop * 0.035f}, {shift.time, r + rpmTop * 0.035f}},
                         {time.x, 0.0f},
                         {time.y, rpmTop},
                         best ? Lighter(kShift) : kShift,
                         best ? 3.0f : 6.0f});
    }
    strip.push_back(std::move(boost));
    for (GraphLine& line : nitrous)
        strip.push_back(std::move(line));
}

// Positions count from the parent's lower left corner, and `pivot` picks the point of the label
// that lands on `at`: {1, 0.5} puts the middle of its right edge there.
void Place(platform::Object& label, Vec2 at, Vec2 size, Vec2 pivot)
{
    label.SetLocalPosition({at.x, at.y, 0.0f});
    if (auto* rect = label.Get<platform::UIRect>()) {
        rect->anchor = {0.0f, 0.0f};
        rect->pivot = pivot;
        rect->size = size;
    }
}

}

void telemetry_page::OnFixedStep()
{
    // `bot` is only tested, not read: nothing is sampled until the HUD has both cars.
    if (m_finished || !hud || !hud->Started || !hud->car || !hud->bot)
        return;
    const vehicle::car* player = hud->car->Get<vehicle::car>();
    if (!player)
        return;
    if (!m_started) {
        m_started = true;
        // The best pass as it stands before this run: a new best replaces it at the finish.
        if (auto* recorder = GetWorld().FindService<PassRecorder>())
            m_bestPass = recorder->Best(hud->car->Name());
    }
    // Also reached on the step that starts the recording, so the first sample has time 0.
    m_sampler.Step(*player);
}

void telemetry_page::OnLateFixedStep()
{
    // The flags let the times be copied only once; from then on OnFixedStep adds no more samples.
    if (m_finished || !m_started || !slip || !slip->PlayerTimes() ||
        !slip->PlayerTimes()->Finished())
        return;
    m_finished = true;
    m_sampler.Timed(*slip->PlayerTimes());
}

// Refills on each call, so the page shows whatever has been sampled so far, whether or not the run
// is finished.
void telemetry_page::Show()
{
    if (slip && slip->panel)
        slip->panel->SetActive(false);
    if (slip && slip->dialog)
        slip->dialog->SetActive(false);
    if (page)
        page->SetActive(true);
    Fill();
}

void telemetry_page::ShowSlip()
{
    if (page)
        page->SetActive(false);
    if (slip)
        slip->ShowSlip();
}

// The name is the key: one Fill creates the label and later ones find it again, so names must be
// unique under a parent. Font size and colour are set at creation only; callers that want others
// set them afterwards.
platform::Label& telemetry_page::LabelUnder(platform::Object& parent, const std::string& name)
{
    if (platform::Object* found = parent.FindChild(name))
        if (auto* label = found->Get<platform::Label>())
            return *label;
    platform::Object& object = GetWorld().CreateObject(name, &parent);
    object.AddComponent<platform::UIRect>();
    auto& label = object.AddComponent<platform::Label>();
    label.fontSize = 16;
    label.color = kAxisText;
    return label;
}

void telemetry_page::Fill()
{
    const SpeedUnit unit = SlipSpeedUnit(GetWorld());
    const TelemetryTrace& run = m_sampler.Trace();
    if (m_bestPass && !m_bestAsked) {
        // Set before the outcome is known, so a pass that cannot be replayed is not tried again
        // each time the page opens.
        m_bestAsked = true;
        if (auto* traces = GetWorld().FindService<PassTraces>())
            m_bestTrace = traces->Trace(*m_bestPass);
    }
    const TelemetryTrace* best = m_bestTrace ? &*m_bestTrace : nullptr;
    m_hints = TelemetryHints(run, unit);

    // The ranges: whole seconds to the later finish, the rev limit and the top speed reached
    // with room above them, the boost's peak.
    float end = run.samples.empty() ? 1.0f : run.samples.back().time;
    float rpmTop = static_cast<float>(run.revLimit);
    float speedTop = 0.0f;
    float boostTop = 0.5f;
    // Both runs feed the same maxima because they are drawn on the same scales; without a best
    // trace its turn is skipped.
    for (const TelemetryTrace* t : {&run, best}) {
        if (!t)
            continue;
        if (!t->samples.empty())
            end = std::max(end, t->samples.back().time);
        rpmTop = std::max(rpmTop, static_cast<float>(t->revLimit));
        for (const TelemetrySample& s : t->samples) {
            speedTop = std::max(speedTop, SpeedIn(s.kmh, unit));
            boostTop = std::max(boostTop, s.boost);
        }
    }
    // A run of 12.3 s gets an axis of 13 s, a limit of 7000 rpm gives 7400 and so 8000, and a peak
    // speed of 190 gives 199.5 and so 200. Boost starts from 0.5, so its axis never ends below 1
    // bar.
    end = Ceil(end, 1.0f);
    rpmTop = Ceil(rpmTop + 400.0f, 1000.0f);
    speedTop = Ceil(speedTop * 1.05f, 40.0f);
    boostTop = Ceil(boostTop * 1.1f, 0.5f);
    const Vec2 time{0.0f, end};

    auto* chartGraph = graph ? graph->Get<platform::UIGraph>() : nullptr;
    auto* stripGraph = strip ? strip->Get<platform::UIGraph>() : nullptr;
    const auto* chartRect = graph ? graph->Get<platform::UIRect>() : nullptr;
    const auto* stripRect = strip ? strip->Get<platform::UIRect>() : nullptr;
    // Without both graphs and their rects the method stops here: m_hints is already set, but the
    // texts further down keep their old content.
    if (!chartGraph || !stripGraph || !chartRect || !stripRect)
        return;
    const Vec2 chartSize = chartRect->size;
    const Vec2 stripSize = stripRect->size;
    std::vector<GraphLine>& chart = chartGraph->lines;
    std::vector<GraphLine>& lower = stripGraph->lines;
    // The vectors belong to the graph components, so the lines of an earlier Fill must go before
    // new ones are added.
    chart.clear();
    lower.clear();

    // Grid lines and the axes' labels: engine speed on the left, road speed on the right,
    // seconds under the strip.
    constexpr int kRows = 4;
    // Four rows need five lines. They use a range of 0 to 1 and so fit both axes: with tops of
    // 8000 and 200 the labels step by 2000 on the left and by 50 on the right.
    for (int i = 0; i <= kRows; ++i) {
        const float f = static_cast<float>(i) / kRows;
        chart.push_back({{{0.0f, f}, {1.0f, f}}, {0.0f, 0.0f}, {1.0f, 1.0f}, kGrid, 1.0f});
        platform::Label& left = LabelUnder(*graph.Get(), "rpm" + std::to_string(i));
        left.text = Whole(rpmTop * f);
        left.align = "right";
        Place(left.Owner(), {-8.0f, f * chartSize.y}, {90.0f, 22.0f}, {1.0f, 0.5f});
        platform::Label& right = LabelUnder(*graph.Get(), "speed" + std::to_string(i));
        right.text = Whole(speedTop * f);
        right.align = "left";
        Place(right.Owner(), {chartSize.x + 8.0f, f * chartSize.y}, {90.0f, 22.0f}, {0.0f, 0.5f});
    }
    // Above 8 s only every second one is labelled, so an axis of 13 s shows 0 to 12. The 16 labels
    // then reach as far as 30 s.
    const float tick = end > 8.0f ? 2.0f : 1.0f;
    for (int i = 0; i < 16; ++i) {
        platform::Label& label = LabelUnder(*strip.Get(), "second" + std::to_string(i));
        const float at = tick * static_cast<float>(i);
        // Set both ways, since a label hidden by one Fill may be needed by the next.
        label.Owner().SetActive(at <= end);
        label.text = at == 0.0f ? "0 s" : Whole(at);
        Place(label.Owner(), {at / end * stripSize.x, -6.0f}, {60.0f, 22.0f}, {0.5f, 1.0f});
        // The two edges of the axis get no grid line, only a label where a tick falls on them.
        if (at > 0.0f && at < end) {
            chart.push_back({{{at, 0.0f}, {at, 1.0f}}, {0.0f, 0.0f}, {end, 1.0f}, kGrid, 1.0f});
            lower.push_back({{{at, 0.0f}, {at, 1.0f}}, {0.0f, 0.0f}, {end, 1.0f}, kGrid, 1.0f});
        }
    }
    platform::Label& boostLabel = LabelUnder(*strip.Get(), "boostTop");
    char boostText[32];
    std::snprintf(boostText, sizeof boostText, "%.1f bar", static_cast<double>(boostTop));
    boostLabel.text = boostText;
    boostLabel.align = "right";
    Place(boostLabel.Owner(), {-8.0f, stripSize.y}, {90.0f, 22.0f}, {1.0f, 1.0f});

    // The marked lines of this run across both charts.
    for (std::size_t i = 0; i < kTelemetryMarks.size(); ++i) {
        platform::Label& label = LabelUnder(*graph.Get(), "mark" + std::to_string(i));
        // A line the car did not reach hides its label and draws nothing. The best pass's marks
        // are not drawn.
        label.Owner().SetActive(run.marks[i].has_value());
        if (!run.marks[i])
            continue;
        const float at = *run.marks[i];
        chart.push_back({{{at, 0.0f}, {at, 1.0f}}, {0.0f, 0.0f}, {end, 1.0f}, kMark, 1.5f});
        lower.push_back({{{at, 0.0f}, {at, 1.0f}}, {0.0f, 0.0f}, {end, 1.0f}, kMark, 1.5f});
        label.text = kMarkNames[i];
        label.fontSize = 15;
        label.align = "left";
        Place(label.Owner(), {at / end * chartSize.x + 4.0f, 4.0f}, {80.0f, 20.0f}, {0.0f, 0.0f});
    }

    // The best pass under this run, in lighter colours.
    if (best)
        AddRun(*best, true, unit, time, rpmTop, speedTop, boostTop, chart, lower);
    // Added last, so this run's curves follow the grid, the marks and the best pass in both lists.
    // The shared tops make the two runs comparable by height.
    AddRun(run, false, unit, time, rpmTop, speedTop, boostTop, chart, lower);

    // Each shift's engine speed over its tick.
    for (std::size_t i = 0; i < 8; ++i) {
        platform::Label& label = LabelUnder(*graph.Get(), "shift" + std::to_string(i));
        // There are eight labels: a ninth shift would still get its tick from AddRun, but no
        // number.
        const bool shown = i < run.shifts.size();
        label.Owner().SetActive(shown);
        if (!shown)
            continue;
        const TelemetryShift& shift = run.shifts[i];
        label.text = std::to_string(shift.rpm);
        label.color = kShift;
        label.bold = true;
        const float x = shift.time / end * chartSize.x;
        const float y = static_cast<float>(shift.rpm) / rpmTop * chartSize.y;
        // The label sits 12 units above the shift's point, but its base stays at least 26 below
        // the chart's top, which leaves 4 units above its height of 22.
        Place(label.Owner(), {x, std::min(y + 12.0f, chartSize.y - 26.0f)}, {70.0f, 22.0f},
              {0.5f, 0.0f});
    }

    if (summary) {
        std::string text = hud && hud->car ? hud->car->Name() : "";
        // Raises ASCII letters only and passes other bytes through, so multi-byte UTF-8 characters
        // in a name stay intact.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        });
        // Only Timed sets the quarter, so a page opened before the finish shows no time here.
        if (run.quarter) {
            char time[32];
            std::snprintf(time, sizeof time, "%.3f s", static_cast<double>(*run.quarter));
            text += "   1/4 mile " + std::string(time);
        }
        if (slip && slip->PlayerTimes())
            if (const auto trap = slip->PlayerTimes()->TrapSpeed(Line::Quarter))
                text += "   trap " + SpeedText(Kmh(*trap), unit);
        summary->text = text;
    }
    if (speedKey)
        speedKey->text = unit == SpeedUnit::Mph ? "SPEED mph" : "SPEED km/h";
    if (bestKey) {
        // A replay that gives no trace and one that never reaches the quarter mile end in the same
        // CANNOT REPLAY text.
        if (best && best->quarter) {
            char text[64];
            std::snprintf(text, sizeof text, "LIGHTER: BEST PASS %.3f s",
                          static_cast<double>(*best->quarter));
            bestKey->text = text;
        } else {
            bestKey->text = m_bestPass ? "BEST PASS: CANNOT REPLAY" : "NO BEST PASS YET";
        }
    }
    // The content decides how many rows there are: rows past the last hint are blanked, and hints
    // past the last row are not shown.
    if (hints)
        for (std::size_t i = 0; i < hints->ChildCount(); ++i)
            if (auto* label = hints->Child(i)->Get<platform::Label>())
                label->text = i < m_hints.size() ? "\u2022 " + m_hints[i].text : "";
}

void telemetry_page::Export()
{
    platform::World& world = GetWorld();
    const std::string car = hud && hud->car ? hud->car->Name() : std::string{};
    const auto* recorder = world.FindService<PassRecorder>();
    auto* shared = world.FindService<SharedPasses>();
    const std::optional<platform::PassData> best =
        recorder && !car.empty() ? recorder->Best(car) : std::nullopt;
    std::string said;
    std::filesystem::path file;
    std::string problem;
    // The order matters because the third condition does the writing: it runs only with a pass and
    // a service at hand, and `file` is read only after it succeeded.
    if (!best)
        said = "No best pass of the " + car + " yet";
    else if (!shared)
        said = "Passes cannot be shared here";
    else if (!shared->Export(*best, file, problem))
        said = "Not exported: " + problem;
    else
        said = "Best pass written to " + file.string();
    if (exported)
        exported->text = said;
}

void RegisterTelemetryComponents(platform::ComponentRegistry& registry)
{
    // Fields not marked as required may stay empty: Fill and Export test each of them before
    // writing its text.
    registry.Register<telemetry_page>("telemetry_page")
        .Field("hud", &telemetry_page::hud)
        .Required()
        .Field("slip", &telemetry_page::slip)
        .Required()
        .Field("page", &telemetry_page::page)
        .Required()
        .Field("graph", &telemetry_page::graph)
        .Required()
        .Field("strip", &telemetry_page::strip)
        .Required()
        .Field("summary", &telemetry_page::summary)
        .Field("speedKey", &telemetry_page::speedKey)
        .Field("bestKey", &telemetry_page::bestKey)
        .Field("hints", &telemetry_page::hints)
        .Field("exported", &telemetry_page::exported)
        .Operation("Show", &telemetry_page::Show)
        .Operation("ShowSlip", &telemetry_page::ShowSlip)
        .Operation("Export", &telemetry_page::Export);
}

}
