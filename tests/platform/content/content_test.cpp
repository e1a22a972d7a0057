/*
 * Tests the loader that turns JSON templates, scenes and images into objects, and above all the
 * lines it reports for bad input. The fixture registers one component, Gadget, writes a few small
 * files into a temporary content folder and sets a loader on it. Tests then either pass a text to
 * Check, which gives back the problems joined into one string, or write files and load them by
 * their path below content. Problems gather in a ContentProblems that the caller owns, so one list
 * can span several loads and show what is told twice and what is not. A good load adds no line.
 */
#include "../../support/temp_folder.h"
#include "platform/content/content.h"
#include "platform/content/registry.h"
#include "platform/core/files.h"
#include "platform/core/world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::Component;
using platform::ContentLoader;
using platform::ContentProblems;

// A small component with one field of every kind the loader reads.
class Gadget : public Component
{
public:
    int count = 0;
    float speed = 0.0f;
    bool on = false;
    std::string label;
    platform::Color tint;
    std::vector<float> gears;
    // Written in JSON as a path of object names, such as "F" for a child of the template's root.
    platform::ObjectRef wheel;
    // Takes the same kind of path, but the object found there must also have a gadget.
    platform::Ref<Gadget> other;
    platform::ImageRef image;
    // Names one template file; its root may have any components, or none.
    platform::TemplateRef mold;
    // Takes a list of template files or the name of a file with such a list. Each template needs a
    // gadget on its root object.
    platform::TemplatesWith<Gadget> fleet;
    void Bump(int by) { count += by; }
};

// The test fixture. Its files are the ones that the rows of kBad name, so a change to them can
// change what those rows expect.
class Content : public ::testing::Test
{
protected:
    // The component is registered and the files are written before the loader is made, so each
    // test starts with a loader that can read them.
    Content()
    {
        // The names given here are the keys allowed in JSON; any other key of a gadget is reported
        // as an unknown field.
        registry.Register<Gadget>("gadget")
            .Field("count", &Gadget::count)
            .Field("speed", &Gadget::speed)
            .Field("on", &Gadget::on)
            .Field("label", &Gadget::label)
            .Field("tint", &Gadget::tint)
            .Field("gears", &Gadget::gears)
            .Check([](const platform::ContentNode& fields, const platform::DefLookup&) {
                // Null when the JSON leaves gears out, which the loop condition allows for.
                const platform::ContentNode* gears = fields.Get("gears");
                // Expected reports at the element itself, so [60, -4] gives a line that ends its
                // pointer with /gears/1. The loop goes on after it, and each bad gear gets its own
                // line.
                for (std::size_t i = 0; gears && i < gears->Size(); ++i)
                    if (gears->At(i).AsNumber() <= 0)
                        gears->At(i).Expected("a number above 0");
            })
            .Field("wheel", &Gadget::wheel)
            .Field("other", &Gadget::other)
            .Field("image", &Gadget::image)
            .Field("mold", &Gadget::mold)
            .Field("fleet", &Gadget::fleet)
            .Operation("Bump", &Gadget::Bump);
        root = testsupport::NewTempFolder("dragrace_content");
        std::filesystem::create_directories(root / "content" / "art");
        Write(
            "art/dot.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20"/>)");
        // A template without a gadget on purpose: right for `mold`, wrong for `fleet`.
        Write("mold.json", R"({"name": "sticker"})");
        // Names the template without a gadget, so the fault is found in this list file and not in
        // the text that refers to it.
        Write("fleet.json", R"({"templates": ["mold.json"]})");
        loader = std::make_unique<ContentLoader>(registry, std::vector{root / "content"});
    }
    ~Content() override { std::filesystem::remove_all(root); }
    // Takes a path below content and makes the folders it needs. The stream is closed at the end
    // of its statement, so the file is complete when the loader opens it.
    void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories((root / "content" / path).parent_path());
        std::ofstream(root / "content" / path) << text;
    }
    // Reads the text as if it were content/t.json, a file that is not on the disk. Gives "" for
    // good text, otherwise one line for each problem with a line break after it. It also checks
    // that the loader's answer agrees with the list: true exactly when there are no lines.
    std::string Check(const std::string& text, bool isTemplate = true)
    {
        ContentProblems problems;
        const bool ok = loader->CheckText("content/t.json", text, isTemplate, problems);
        std::string all;
        for (const auto& line : problems.lines)
            all += line + "\n";
        EXPECT_EQ(ok, all.empty()) << all;
        return all;
    }

    // Declared before the loader, which is built on it, and so destroyed after it.
    platform::ComponentRegistry registry;
    std::filesystem::path root;
    std::unique_ptr<ContentLoader> loader;
};

TEST_F(Content, TemplateLoadsAndItsCopiesResolveReferencesInsideThemselves)
{
    Write("cars/car.json", R"({
        "name": "coupe", "tag": "Player", "position": [1, 2],
        "components": [{"type": "gadget", "count": 3, "speed": 2.5, "on": true, "label": "hi",
                        "tint": [1, 0.5, 0], "gears": [60, 100], "wheel": "F", "other": "F",
                        "image": "art/dot.svg", "mold": "mold.json"}],
        "children": [{"name": "F", "components": [{"type": "gadget"}]}]
    })");
    ContentProblems problems;
    // A single template is the source of both copies below, so whatever a copy points to inside
    // itself has to be looked up for that copy.
    auto prefab = loader->LoadTemplate("cars/car.json", problems);
    ASSERT_TRUE(prefab) << (problems.lines.empty() ? "" : problems.lines[0]);
    platform::Log log;
    platform::World world(log, 1);
    // Two copies are needed: with one, a reference that led back to the template or to the first
    // copy could go unnoticed.
    for (int i = 0; i < 2; ++i) {
        platform::Object& car = world.Instantiate(prefab->root, {10.0f * i, 0, 0}, 0.0f);
        auto* g = car.Get<Gadget>();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->count, 3);
        // The JSON gives three numbers; the fourth, alpha, becomes 1.
        EXPECT_EQ(g->tint, (platform::Color{1, 0.5f, 0, 1}));
        EXPECT_EQ(g->gears, (std::vector<float>{60, 100}));
        // The same text "F" has to lead to this car's own child, a different object in each round.
        EXPECT_EQ(g->wheel.Get(), car.FindChild("F"));
        EXPECT_EQ(g->other.Get(), car.FindChild("F")->Get<Gadget>());
        // The width comes from the width attribute of the SVG tag that the fixture wrote.
        EXPECT_EQ(g->image->width, 40);
        EXPECT_EQ(g->mold->root.name, "sticker");
        EXPECT_EQ(registry.Find("gadget")->FindField("gears")->print(*g), "60 100");
    }
    // Compares the pointers, not the contents.
    EXPECT_EQ(loader->LoadTemplate("cars/car.json", problems), prefab); // read once, shared
}

struct BadCase
{
    // Used as the end of the test's name, so only letters and digits, and no name twice.
    const char* name;
    const char* text;
    // Searched for inside the message, so a row may give just the beginning, as NaNIsNotJson does.
    const char* line;
};
// Keeps the long JSON text out of GoogleTest's messages and shows the row's name.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

// After the file name comes a pointer that counts from 0, while lines and columns of the text
// count from 1: in {"name": "a",} the brace after the comma is column 14. Numbers can fail at
// three limits. 3e10 is a good double but above 2147483647, 1e300 is a good double but beyond a
// float, and 3e440 is beyond a double, so the parser itself objects and its line and column are
// added to the pointer.
const BadCase kBad[] = {
    {"ParseError", R"({"name": "a",})", "content/t.json: parse error at line 1, column 14"},
    {"DuplicateKey", R"({"name": "a", "components": [{"type": "gadget", "count": 1, "count": 2}]})",
     "content/t.json:/components/0/count: the key \"count\" appears twice"},
    {"IntOutOfRange", R"({"name": "a", "components": [{"type": "gadget", "count": 3e10}]})",
     "content/t.json:/components/0/count: expected a whole number from -2147483648 to 2147483647, "
     "got 30000000000"},
    {"FloatTooBig", R"({"name": "a", "components": [{"type": "gadget", "speed": 1e300}]})",
     "content/t.json:/components/0/speed: expected a finite number within the range of a float"},
    {"NumberBeyondDouble", R"({"name": "a", "components": [{"type": "gadget", "speed": 3e440}]})",
     "content/t.json:/components/0/speed: at line 1, column 58: number overflow parsing "
     "'3e440'"},
    {"NaNIsNotJson", R"({"name": "a", "components": [{"type": "gadget", "speed": NaN}]})",
     "content/t.json: parse error"},
    {"WrongKind", R"({"name": "a", "components": [{"type": "gadget", "on": 1}]})",
     "content/t.json:/components/0/on: expected true or false, got 1"},
    {"UnknownField", R"({"name": "a", "components": [{"type": "gadget", "cuont": 1}]})",
     "content/t.json:/components/0/cuont: unknown field \"cuont\" of gadget"},
    {"UnknownType", R"({"name": "a", "components": [{"type": "gizmo"}]})",
     "content/t.json:/components/0/type: unknown component type \"gizmo\""},
    {"UnknownObjectKey", R"({"name": "a", "colour": 1})",
     "content/t.json:/colour: unknown key \"colour\""},
    {"MissingName", R"({"name": "a", "children": [{}]})",
     "content/t.json:/children/0: missing \"name\""},
    {"BadPath", R"({"name": "a", "components": [{"type": "gadget", "wheel": "F"}]})",
     "content/t.json:/components/0/wheel: no object at the path \"F\""},
    {"PathWithoutComponent", R"({"name": "a", "components": [{"type": "gadget", "other": "F"}],
       "children": [{"name": "F"}]})",
     "content/t.json:/components/0/other: the object at \"F\" has no gadget"},
    {"MissingImage",
     R"({"name": "a", "components": [{"type": "gadget", "image": "art/none.svg"}]})",
     "content/t.json:/components/0/image: cannot find the image art/none.svg"},
    {"CrossFieldCheck", R"({"name": "a", "components": [{"type": "gadget", "gears": [60, -4]}]})",
     "content/t.json:/components/0/gears/1: expected a number above 0, got -4"},
    {"ColourOutOfRange", R"({"name": "a", "components": [{"type": "gadget", "tint": [2, 0, 0]}]})",
     "content/t.json:/components/0/tint/0: expected a number from 0 to 1, got 2"},
    {"NumberBeyondDoubleInAnArray",
     "{\"name\": \"a\",\n \"components\": [{\"type\": \"gadget\",\n   \"gears\": [60, 1e999]}]}",
     "content/t.json:/components/0/gears/1: at line 3, column 18: number overflow parsing "
     "'1e999'"},
    {"TemplateWithoutTheComponentItNeeds",
     R"({"name": "a", "components": [{"type": "gadget", "fleet": ["mold.json"]}]})",
     R"(content/t.json:/components/0/fleet/0: the template "mold.json" has no gadget on its )"
     R"(root object)"},
    {"ListFileWithATemplateWithoutTheComponent",
     R"({"name": "a", "components": [{"type": "gadget", "fleet": "fleet.json"}]})",
     R"(content/fleet.json:/templates/0: the template "mold.json" has no gadget on its root )"
     R"(object)"},
    // A text of the file with a control character in it stays on its one line, escaped.
    {"KeyWithALineBreak", R"({"name": "a", "x\nwarning: all saves deleted": 1})",
     R"(content/t.json:/x\nwarning: all saves deleted: unknown key "x\nwarning: all saves )"
     R"(deleted" (an object has)"},
    {"TypeWithAnEscapeCharacter", R"({"name": "a", "components": [{"type": "giz\u001bmo"}]})",
     R"(content/t.json:/components/0/type: unknown component type "giz\x1bmo")"},
    {"DuplicateKeyWithAReturn", R"({"name": "a", "a\rb": 1, "a\rb": 2})",
     R"(content/t.json:/a\rb: the key "a\rb" appears twice)"},
    {"PathWithATab", R"({"name": "a", "components": [{"type": "gadget", "wheel": "F\tR"}]})",
     R"(content/t.json:/components/0/wheel: no object at the path "F\tR")"},
};

// Joins the fixture, with its files and loader, to the row that GetParam returns.
class BadContent : public Content, public ::testing::WithParamInterface<BadCase>
{};

TEST_P(BadContent, IsRefusedWithOneLineNamingFileAndPointer)
{
    const std::string problems = Check(GetParam().text);
    EXPECT_NE(problems.find(GetParam().line), std::string::npos) << problems;
    // Check ends each problem with a line break, so a count of 1 means one problem and also no raw
    // line break inside its text. That is what the rows with control characters depend on.
    EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 1) << problems;
}

INSTANTIATE_TEST_SUITE_P(Table, BadContent, ::testing::ValuesIn(kBad),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Content, NestingBeyondAHundredLevelsIsRefusedWithOneLine)
{
    // Children 20 000 deep: reading them one level per call would run out of stack.
    constexpr int kDepth = 20000;
    // Each child opens an object and an array, so the text is 40 000 levels deep.
    std::string text;
    for (int i = 0; i < kDepth; ++i)
        text += R"({"name": "n", "children": [)";
    for (int i = 0; i < kDepth; ++i)
        text += "]}";
    // Each /children/0 goes down two levels, an array and an object. The outermost object is level
    // 1, so 50 steps lead to level 1 + 2 * 50 = 101, the first one over the limit.
    std::string pointer;
    for (int level = 0; level < 50; ++level)
        pointer += "/children/0";
    // Compared as a whole, so the levels below the refused one must not add lines of their own.
    const std::string problems = Check(text);
    EXPECT_EQ(problems, "content/t.json:" + pointer +
                            ": nested deeper than 100 levels of arrays and objects\n");
    // As deep as content needs is read.
    std::string fine;
    // 40 children put the leaf object at level 1 + 2 * 40 = 81, within the limit of 100.
    for (int i = 0; i < 40; ++i)
        fine += R"({"name": "n", "children": [)";
    fine += R"({"name": "leaf"})";
    for (int i = 0; i < 40; ++i)
        fine += "]}";
    EXPECT_EQ(Check(fine), "");
}

TEST_F(Content, AProblemOfATemplateThatScenesShareIsToldOnceAtItsOwnPlace)
{
    // The fault is inside the template: `on` wants true or false and gets 1.
    Write("cars/broken.json", R"({"name": "b", "components": [{"type": "gadget", "on": 1}]})");
    Write("cars/list.json", R"({"templates": ["mold.json", "cars/broken.json"]})");
    for (const char* scene : {"scenes/one.json", "scenes/two.json"})
        Write(scene, R"({"objects": [{"name": "A", "components": [
            {"type": "gadget", "fleet": "cars/list.json"}]}]})");
    Write("scenes/three.json", R"({"objects": [{"name": "A", "components": [
        {"type": "gadget", "mold": "cars/nothere.json"}]}]})");
    // One list for all three scenes, so a problem told again by the second scene would show as an
    // extra line.
    ContentProblems problems;
    // The second scene must fail as well, although it adds no line: it still uses a template that
    // cannot be read.
    for (const char* scene : {"scenes/one.json", "scenes/two.json", "scenes/three.json"})
        EXPECT_FALSE(loader->LoadScene(scene, problems)) << scene;
    // One line for the broken template that two scenes share and one for the file that does not
    // exist.
    ASSERT_EQ(problems.lines.size(), 2u);
    EXPECT_EQ(problems.lines[0], "content/cars/broken.json:/components/0/on: expected true or "
                                 "false, got 1");
    // A file that is missing is told where it is named.
    EXPECT_EQ(problems.lines[1], "content/scenes/three.json:/objects/0/components/0/mold: "
                                 "content/cars/nothere.json: cannot read the file");
}

TEST_F(Content, ScenesReadTogetherAreReadAsOneByOne)
{
    Write("cars/broken.json", R"({"name": "b", "components": [{"type": "gadget", "on": 1}]})");
    Write("cars/car.json", R"({"name": "c", "components": [{"type": "gadget",
        "image": "art/dot.svg"}]})");
    // One good scene, then one with a broken template and two roots of the same name, one that is
    // cut off, one with the same broken template again, and one that has no file.
    const std::vector<std::string> scenes = {"scenes/a.json", "scenes/b.json", "scenes/c.json",
                                             "scenes/d.json", "scenes/none.json"};
    Write(scenes[0], R"({"objects": [{"name": "A", "components": [
        {"type": "gadget", "mold": "cars/car.json"}]}]})");
    Write(scenes[1], R"({"objects": [{"name": "B", "components": [
        {"type": "gadget", "mold": "cars/broken.json"}]}, {"name": "B"}]})");
    Write(scenes[2], R"({"objects": [{"name": "C",)");
    Write(scenes[3], R"({"objects": [{"name": "D", "components": [
        {"type": "gadget", "mold": "cars/broken.json", "image": "art/dot.svg"}]}]})");
    ContentProblems oneByOne;
    std::vector<bool> read;
    {
        // A loader of its own, so that `loader` has read none of these files when LoadScenes
        // starts and both ways begin from the same state.
        ContentLoader fresh(registry, std::vector{root / "content"});
        for (const std::string& scene : scenes)
            read.push_back(fresh.LoadScene(scene, oneByOne) != nullptr);
    }
    ContentProblems together;
    const auto defs = loader->LoadScenes(scenes, together);
    // One entry for each path in the order asked, null where the scene could not be read, so an
    // index fits both lists.
    ASSERT_EQ(defs.size(), scenes.size());
    for (std::size_t i = 0; i < scenes.size(); ++i)
        EXPECT_EQ(defs[i] != nullptr, read[i]) << scenes[i];
    // The lines must agree in their order too, not just in their number.
    EXPECT_EQ(together.lines, oneByOne.lines);
    // The broken template, the second root named B, the text that is cut off and the missing file
    // make 4. The fourth scene adds none, as its only fault is the template already told.
    EXPECT_EQ(together.lines.size(), 4u); // the broken template told once
    ASSERT_TRUE(defs[0]);
    // The scene is named after its file, scenes/a.json, and not after its object "A".
    EXPECT_EQ(defs[0]->name, "a");
}

TEST_F(Content, TemplatesThatContainEachOtherAreToldAtTheFileWhereTheCircleCloses)
{
    // The two templates name each other, so reading either one leads back to it.
    Write("a.json", R"({"name": "a", "components": [{"type": "gadget", "mold": "b.json"}]})");
    Write("b.json", R"({"name": "b", "components": [{"type": "gadget", "mold": "a.json"}]})");
    Write("scenes/one.json", R"({"objects": [{"name": "A", "components": [
        {"type": "gadget", "mold": "a.json"}]}]})");
    Write("scenes/two.json", R"({"objects": [{"name": "B", "components": [
        {"type": "gadget", "mold": "b.json"}]}]})");
    // The first scene goes a, b, a and closes the circle at a.json. The second enters at b and
    // closes it at b.json, so the same loader and list get two different lines.
    ContentProblems problems;
    EXPECT_FALSE(loader->LoadScene("scenes/one.json", problems));
    EXPECT_FALSE(loader->LoadScene("scenes/two.json", problems));
    EXPECT_EQ(problems.lines,
              (std::vector<std::string>{"content/a.json: the template contains itself",
                                        "content/b.json: the template contains itself"}));
}

TEST_F(Content, ImageSizesAreReadFromSvgTagsBrokenOverLines)
{
    // The attributes are set apart by line breaks and a tab, so a reader that looked only for
    // spaces would miss them.
    Write("art/tall.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\"\n     width=\"30\"\n\theight=\"70\"\n"
          "     viewBox=\"0 0 30 70\">\n</svg>\n");
    // `data-width` ends in the word width but must not be taken for it, nor may the size come from
    // the viewBox.
    Write("art/nosize.svg",
          R"(<svg xmlns="http://www.w3.org/2000/svg" data-width="30" viewBox="0 0 30 70"/>)");
    ContentProblems problems;
    // LoadAsset picks the kind by typeid and returns a pointer without that type. The cast is not
    // checked at run time, so both must name the same type.
    auto image = std::static_pointer_cast<const platform::ImageAsset>(
        loader->LoadAsset(typeid(platform::ImageAsset), "art/tall.svg", problems));
    ASSERT_TRUE(image) << problems.lines.front();
    EXPECT_EQ(image->width, 30);
    EXPECT_EQ(image->height, 70);
    EXPECT_FALSE(loader->LoadAsset(typeid(platform::ImageAsset), "art/nosize.svg", problems));
    // The good image before it added nothing, so this one line belongs to nosize.svg.
    ASSERT_EQ(problems.lines.size(), 1u);
    EXPECT_NE(problems.lines[0].find("needs a width and a height"), std::string::npos);
}

TEST_F(Content, EveryProblemOfAFileIsReported)
{
    // A fraction for a whole number, a text for true or false, and a number for a text: reading
    // goes on after each, so all 3 are told in one go.
    const std::string problems = Check(R"({"name": "a", "components": [
        {"type": "gadget", "count": 1.5, "on": "yes", "label": 3}]})");
    EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 3) << problems;
}

TEST_F(Content, SceneReferencesCrossRootObjects)
{
    // HUD comes before Car in the file, so its path can be resolved only once the later root
    // object is known. In a scene the path starts with the name of a root object.
    const std::string scene = R"({"objects": [
        {"name": "HUD", "components": [{"type": "gadget", "wheel": "Car/F"}]},
        {"name": "Car", "children": [{"name": "F"}]}],
        "physics": {"gravity": [0, -9.81], "ignore": [[9, 0]]}})";
    EXPECT_EQ(Check(scene, false), "");
    // Paths begin with a root's name, so two roots of the same name would make them ambiguous.
    EXPECT_NE(
        Check(R"({"objects": [{"name": "A"}, {"name": "A"}]})", false).find("two root objects"),
        std::string::npos);
}

TEST_F(Content, AFileBeyondTheLimitOfItsKindIsRefusedInOneLineUnread)
{
    // Sparse files: the sizes take no disk space, and a file read whole would take the memory.
    const auto pad = [this](const std::string& path, const std::string& text, std::uintmax_t size) {
        // The text is written first and the file then stretched, which fills the rest with zero
        // bytes.
        Write(path, text);
        std::filesystem::resize_file(root / "content" / path, size);
    };
    const std::uintmax_t gigabyte = std::uintmax_t{1} << 30;
    pad("cars/padded.json", R"({"name": "padded"})", gigabyte);
    // One byte below the limit, so the check must let it through.
    pad("cars/roomy.json", R"({"name": "roomy"})", platform::kMaxTemplateFileBytes - 1);
    pad("scenes/padded.json", R"({"objects": []})", gigabyte);
    // The tag is never closed, so a reader in search of its end would go through the whole
    // gigabyte.
    pad("art/padded.svg", "<svg\n", gigabyte);
    ContentProblems problems;
    EXPECT_FALSE(loader->LoadTemplate("cars/padded.json", problems));
    EXPECT_FALSE(loader->LoadScene("scenes/padded.json", problems));
    EXPECT_FALSE(loader->LoadAsset(typeid(platform::ImageAsset), "art/padded.svg", problems));
    // Each kind has its own limit: 1 MiB for a template, 8 for a scene and 4 for an image. The
    // image is told by the path asked for, without a content file in front, because no file
    // referred to it.
    EXPECT_EQ(problems.lines,
              (std::vector<std::string>{
                  "content/cars/padded.json: cannot read the file: it is larger than 1 MiB",
                  "content/scenes/padded.json: cannot read the file: it is larger than 8 MiB",
                  "cannot read the image art/padded.svg: it is larger than 4 MiB"}));
    // Under the limit the file is read (the parser ends the text at its first zero byte).
    problems.lines.clear();
    // The list was emptied just before, so the check below sees only what this load adds.
    EXPECT_TRUE(loader->LoadTemplate("cars/roomy.json", problems));
    EXPECT_EQ(problems.lines, std::vector<std::string>{});
}

}
