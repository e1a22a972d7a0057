/*
 * Turns the JSON of one object, with its components and children, into an ObjectDef, and puts off
 * what can only be judged once the whole tree exists. ReadObject calls itself for children and
 * ReadComponent for components; meanwhile the paths given to RequirePath and the components'
 * checks gather in m_paths and m_checks. Finish runs them against the finished roots, so it has to
 * come after the last ReadObject. Most faults are reported without stopping, so that one pass can
 * tell several of them, and the bool result carries the failure up.
 */
#include "platform/content/content.h"

#include "platform/content/content_internal.h"
#include "platform/core/text.h"

#include <string_view>

// A content file's objects and their components, checked field by field, and the checks of
// the whole file: object paths and the components' own checks.

namespace platform {
using namespace content_detail;

namespace {

// ReadObject refuses a key that is not here, so a misspelt one is not silently ignored. A key
// added here must also be read there and named in its message.
const std::set<std::string> kObjectKeys = {"name",     "tag",   "layer",      "active",  "position",
                                           "rotation", "scale", "components", "children"};

}

// Only notes the path, since the object it names may come later in the file; Finish looks it up.
// The place is kept as pointer text, and an empty componentType means that any object at the path
// will do.
void ContentLoader::Impl::FileContext::RequirePath(const ContentNode& where, std::string path,
                                                   std::string componentType)
{
    const auto& node = static_cast<const JsonNode&>(where);
    m_paths.push_back({node.Pointer(), std::move(path), std::move(componentType)});
}

// The asset's problems gather in a list of their own first, so that Forward can pass them on
// together with the place in this file that asked for the asset.
std::shared_ptr<const void> ContentLoader::Impl::FileContext::Asset(const ContentNode& where,
                                                                    std::type_index type,
                                                                    const std::string& path)
{
    ContentProblems problems;
    auto asset = m_impl.LoadAsset(type, path, problems);
    m_impl.Forward(problems, type, path, where);
    return asset;
}

// Adds the line without a JSON pointer, only escaped. A component check that adds one makes Finish
// fail, because Finish counts the lines.
void ContentLoader::Impl::FileContext::Located(const std::string& line)
{
    m_file.problems->push_back(Escaped(line));
}

std::string ContentLoader::Impl::FileContext::TypeName(std::type_index type) const
{
    const ComponentType* t = m_impl.registry.Find(type);
    return t ? t->Name() : std::string("?");
}

// Returns false if anything was wrong, though def still gets the parts that read well. Apart from
// the name when needName is set, a missing key is no fault and leaves def's own default.
bool ContentLoader::Impl::FileContext::ReadObject(const JsonNode& node, ObjectDef& def,
                                                  bool needName)
{
    if (!node.IsObject()) {
        node.Expected("an object");
        return false;
    }
    bool ok = true;
    for (auto it = node.Value().begin(); it != node.Value().end(); ++it) {
        if (!kObjectKeys.count(it.key())) {
            node.Get(it.key())->Problem("unknown key " + Quoted(it.key()) +
                                        " (an object has name, tag, layer, active, "
                                        "position, rotation, scale, components, children)");
            ok = false;
        }
    }
    // A '/' parts the steps of a path in Finish, and empty steps are skipped there, so an object
    // with such a name or an empty one could not be reached.
    if (const ContentNode* n = node.Get("name")) {
        if (!n->IsString() || n->AsString().empty() ||
            n->AsString().find('/') != std::string::npos) {
            n->Expected("a name without '/'");
            ok = false;
        } else {
            def.name = n->AsString();
        }
    } else if (needName) {
        node.Problem("missing \"name\"");
        ok = false;
    }
    if (const ContentNode* n = node.Get("tag")) {
        if (!n->IsString()) {
            n->Expected("a string");
            ok = false;
        } else {
            def.tag = n->AsString();
        }
    }
    if (const ContentNode* n = node.Get("layer")) {
        int layer = 0;
        if (!FieldCodec<int>::ReadValue(*n, layer))
            ok = false;
        else if (layer < 0 || layer > 31) {
            n->Expected("a physics layer from 0 to 31");
            ok = false;
        } else {
            def.layer = layer;
        }
    }
    if (const ContentNode* n = node.Get("active")) {
        if (!n->IsBool()) {
            n->Expected("true or false");
            ok = false;
        } else {
            def.active = n->AsBool();
        }
    }
    std::vector<float> v;
    const float big = 1e6f;
    // The third number is optional: [3, 4] gives {3, 4, 0}.
    if (const ContentNode* n = node.Get("position")) {
        if (ReadNumbers(*n, 2, 3, -big, big, v))
            def.position = {v[0], v[1], v.size() == 3 ? v[2] : 0.0f};
        else
            ok = false;
    }
    if (const ContentNode* n = node.Get("rotation")) {
        float r = 0.0f;
        if (FieldCodec<float>::ReadValue(*n, r))
            def.rotation = r;
        else
            ok = false;
    }
    // A missing third number is 1 here, not 0, so that [2, 2] gives {2, 2, 1} and leaves the depth
    // as it is.
    if (const ContentNode* n = node.Get("scale")) {
        if (ReadNumbers(*n, 2, 3, -big, big, v))
            def.scale = {v[0], v[1], v.size() == 3 ? v[2] : 1.0f};
        else
            ok = false;
    }
    if (const ContentNode* n = node.Get("components")) {
        if (!n->IsArray()) {
            n->Expected("an array of components");
            ok = false;
        } else {
            // The call stands before "&& ok" so that it is made even after a fault; the other way
            // round, the first bad component would hide the problems of the rest.
            for (std::size_t i = 0; i < n->Size(); ++i)
                ok = ReadComponent(static_cast<const JsonNode&>(n->At(i)), def) && ok;
        }
    }
    if (const ContentNode* n = node.Get("children")) {
        if (!n->IsArray()) {
            n->Expected("an array of objects");
            ok = false;
        } else {
            for (std::size_t i = 0; i < n->Size(); ++i) {
                ObjectDef child;
                ok = ReadObject(static_cast<const JsonNode&>(n->At(i)), child, true) && ok;
                def.children.push_back(std::move(child));
            }
        }
    }
    return ok;
}

// Without a known type there are no fields to check against, so those faults end the reading at
// once; later ones let it go on.
bool ContentLoader::Impl::FileContext::ReadComponent(const JsonNode& node, ObjectDef& owner)
{
    if (!node.IsObject()) {
        node.Expected("a component object with a \"type\"");
        return false;
    }
    const ContentNode* typeNode = node.Get("type");
    if (!typeNode || !typeNode->IsString()) {
        node.Problem("a component needs a \"type\"");
        return false;
    }
    const ComponentType* type = m_impl.registry.Find(typeNode->AsString());
    if (!type) {
        typeNode->Problem("unknown component type " + Quoted(typeNode->AsString()));
        return false;
    }
    ComponentDef def;
    def.type = type->Name();
    // The lambda keeps the registry's pointer, so the registered type must outlive every
    // definition made from it.
    def.make = [type] { return type->Make(); };
    bool ok = true;
    for (auto it = node.Value().begin(); it != node.Value().end(); ++it) {
        // The type was used above; without this it would be looked up as a field.
        if (it.key() == "type")
            continue;
        const ContentNode* value = node.Get(it.key());
        const FieldInfo* field = type->FindField(it.key());
        if (!field) {
            value->Problem("unknown field " + Quoted(it.key()) + " of " + type->Name());
            ok = false;
            continue;
        }
        FieldBinder binder;
        if (field->read(*value, *this, binder))
            def.fields.push_back(std::move(binder));
        else
            ok = false;
    }
    for (const std::string& required : type->RequiredFields()) {
        // Asks only whether the key is there: a field that is present but did not read well has
        // failed above and is not called missing too.
        if (!node.Get(required)) {
            node.Problem("missing field \"" + required + "\" of " + type->Name());
            ok = false;
        }
    }
    // The node's address is kept, not a copy, so the node must live until Finish has run.
    for (const ComponentCheck& check : type->Checks())
        m_checks.push_back({&node, check});
    owner.components.push_back(std::move(def));
    return ok;
}

// True only if these checks added no line; problems that were there before do not count against
// it.
bool ContentLoader::Impl::FileContext::Finish(const std::vector<ObjectDef>& roots)
{
    // Walks a path through the definitions. In a template the walk starts at the first root, whose
    // name is not part of the path; in a scene the first step names a root, so "Hud/Bar/Icon"
    // picks the root "Hud" and goes on with "Bar/Icon".
    struct Lookup final : DefLookup
    {
        const std::vector<ObjectDef>& roots;
        bool relative;
        Lookup(const std::vector<ObjectDef>& r, bool rel) : roots(r), relative(rel) {}
        const ObjectDef* Find(std::string_view path) const override
        {
            if (roots.empty())
                return nullptr;
            const ObjectDef* current = nullptr;
            if (relative) {
                current = &roots.front();
            } else {
                const std::size_t slash = path.find('/');
                const std::string_view first = path.substr(0, slash);
                // ReadScene refuses two roots of one name, so at most one matches in a scene.
                for (const ObjectDef& r : roots)
                    if (r.name == first)
                        current = &r;
                if (!current)
                    return nullptr;
                path =
                    slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            }
            while (!path.empty()) {
                const std::size_t slash = path.find('/');
                const std::string_view name = path.substr(0, slash);
                path =
                    slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
                // Such a step stays on the current object: "A//B" and "A/./B" both mean "A/B". A
                // ".." has no special meaning and is looked up as a name.
                if (name.empty() || name == ".")
                    continue;
                const ObjectDef* next = nullptr;
                // Siblings may share a name, as ReadObject does not refuse it; the first one is
                // found.
                for (const ObjectDef& c : current->children)
                    if (c.name == name) {
                        next = &c;
                        break;
                    }
                if (!next)
                    return nullptr;
                current = next;
            }
            return current;
        }
    };
    const Lookup lookup(roots, m_isTemplate);
    const std::size_t before = m_file.problems->size();
    for (const PathCheck& p : m_paths) {
        const ObjectDef* target = lookup.Find(p.path);
        if (!target) {
            m_file.Add(p.pointer, "no object at the path " + Quoted(p.path));
            continue;
        }
        if (p.componentType.empty())
            continue;
        bool found = false;
        for (const ComponentDef& c : target->components)
            found |= c.type == p.componentType;
        if (!found)
            m_file.Add(p.pointer, "the object at " + Quoted(p.path) + " has no " + p.componentType);
    }
    // A check returns nothing that is used here; its problems show in the count below.
    for (const auto& [node, check] : m_checks)
        check(*node, lookup);
    return m_file.problems->size() == before;
}

}
