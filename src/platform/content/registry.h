#pragma once

#include "platform/content/assets.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/object_def.h"
#include "platform/core/text.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

namespace platform {

class ComponentRegistry;

/// The kinds of the single argument a public operation takes.
enum class ArgKind
{
    None,
    Bool,
    Int,
    Float,
    String
};
using OperationArg = std::variant<std::monostate, bool, int, float, std::string>;

/// A read-only view of one value in a content file, with its place (file and JSON pointer) for
/// error messages. Implemented over the JSON library inside platform/content.
class ContentNode
{
public:
    virtual ~ContentNode() = default;
    virtual bool IsNull() const = 0;
    virtual bool IsBool() const = 0;
    virtual bool IsNumber() const = 0;
    virtual bool IsString() const = 0;
    virtual bool IsArray() const = 0;
    virtual bool IsObject() const = 0;
    virtual bool AsBool() const = 0;
    virtual double AsNumber() const = 0;
    virtual std::string AsString() const = 0;
    /// Elements of an array.
    virtual std::size_t Size() const = 0;
    virtual const ContentNode& At(std::size_t index) const = 0;
    /// A member of an object, or nullptr.
    virtual const ContentNode* Get(std::string_view key) const = 0;
    /// The keys of an object, in their sorted order; none for any other value.
    virtual std::vector<std::string> Keys() const = 0;
    /// A short description of the value for messages: "-4", "a string", "an array".
    virtual std::string Describe() const = 0;
    /// Records "file:pointer: expected <expected>, got <value>".
    virtual void Expected(std::string_view expected) const = 0;
    /// Records "file:pointer: <message>".
    virtual void Problem(std::string_view message) const = 0;
};

/// What a field's parser may ask of the loader: assets by path, templates, physics materials,
/// and checks of object paths once the whole file is read.
class LoadContext
{
public:
    virtual ~LoadContext() = default;
    /// Asks the loader to check, after the file is read, that `path` names an object of the
    /// file (relative to the template root, or from a scene root object) carrying a component
    /// registered under `componentType` (empty: any object).
    virtual void RequirePath(const ContentNode& where, std::string path,
                             std::string componentType) = 0;
    /// Loads (once per run) the asset at `path`, relative to the content folder. nullptr and a
    /// recorded problem when it is missing or broken. T is one of the asset types the loader
    /// knows (see assets.h).
    virtual std::shared_ptr<const void> Asset(const ContentNode& where, std::type_index type,
                                              const std::string& path) = 0;
    /// Records a problem `line` that names its own file and place (an entry of a list file
    /// that the current file uses), as it is.
    virtual void Located(const std::string& line) = 0;
    /// The registered name of the component type `type`, for path checks.
    virtual std::string TypeName(std::type_index type) const = 0;
    /// Every registered type (UI bindings check their operation and argument at load).
    virtual const ComponentRegistry& Registry() const = 0;
};

/// How one kind of field is read from content and printed for scenario scripts. Specialised
/// for every field type a component may register.
template <class M, class Enable = void> struct FieldCodec;

/// Looks up the definitions of a file while a component's cross-field checks run.
class DefLookup
{
public:
    virtual ~DefLookup() = default;
    /// The object definition at `path` (as object references resolve it), or nullptr.
    virtual const ObjectDef* Find(std::string_view path) const = 0;
};

/// A check across a component's fields, run once the whole file is read: it reports problems
/// through ContentNode::Problem / Expected. `fields` is the component's content object.
using ComponentCheck = std::function<void(const ContentNode& fields, const DefLookup& defs)>;

struct FieldInfo
{
    std::string name;
    /// Reads the field's content into a binder that sets it on a new component.
    std::function<bool(const ContentNode&, LoadContext&, FieldBinder&)> read;
    /// The field's current value as text (scenario scripts print and compare it).
    std::function<std::string(const Component&)> print;
};

struct OperationInfo
{
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const OperationArg&)> call;
};

/// A registered component type: its name, factory, fields and public operations.
class ComponentType
{
public:
    const std::string& Name() const { return m_name; }
    std::type_index Type() const { return m_type; }
    std::unique_ptr<Component> Make() const { return m_make(); }
    const FieldInfo* FindField(std::string_view name) const;
    const OperationInfo* FindOperation(std::string_view name) const;
    const std::vector<FieldInfo>& Fields() const { return m_fields; }
    const std::vector<OperationInfo>& Operations() const { return m_operations; }
    /// Fields that content must give (every other field keeps its constructed value).
    const std::vector<std::string>& RequiredFields() const { return m_required; }
    const std::vector<ComponentCheck>& Checks() const { return m_checks; }

private:
    template <class T> friend class TypeBuilder;
    friend class ComponentRegistry;
    ComponentType(std::string name, std::type_index type) : m_name(std::move(name)), m_type(type) {}
    std::string m_name;
    std::type_index m_type;
    std::function<std::unique_ptr<Component>()> m_make;
    std::vector<FieldInfo> m_fields;
    std::vector<OperationInfo> m_operations;
    std::vector<std::string> m_required;
    std::vector<ComponentCheck> m_checks;
};

/// Declares a component type's fields and operations:
/// `registry.Register<car>("car").Field("HP", &car::HP).Operation("LoadRims", &car::LoadRims);`
template <class T> class TypeBuilder
{
public:
    explicit TypeBuilder(ComponentType& type) : m_type(type)
    {
        m_type.m_make = [] { return std::make_unique<T>(); };
    }

    /// A field content may set; Required() after it makes it compulsory.
    template <class M> TypeBuilder& Field(std::string name, M T::*member)
    {
        FieldInfo info;
        info.name = name;
        info.read = [member](const ContentNode& node, LoadContext& ctx, FieldBinder& out) {
            std::function<void(M&, const InstanceContext&)> bind;
            if (!FieldCodec<M>::Read(node, ctx, bind))
                return false;
            out = [member, bind](Component& c, const InstanceContext& ic) {
                bind(static_cast<T&>(c).*member, ic);
            };
            return true;
        };
        info.print = [member](const Component& c) {
            return FieldCodec<M>::Print(static_cast<const T&>(c).*member);
        };
        m_type.m_fields.push_back(std::move(info));
        return *this;
    }
    TypeBuilder& Required()
    {
        m_type.m_required.push_back(m_type.m_fields.back().name);
        return *this;
    }
    /// A check across fields (see ComponentCheck).
    TypeBuilder& Check(ComponentCheck check)
    {
        m_type.m_checks.push_back(std::move(check));
        return *this;
    }
    TypeBuilder& Operation(std::string name, void (T::*fn)())
    {
        return Add(std::move(name), ArgKind::None,
                   [fn](Component& c, const OperationArg&) { (static_cast<T&>(c).*fn)(); });
    }
    TypeBuilder& Operation(std::string name, void (T::*fn)(bool))
    {
        return Add(std::move(name), ArgKind::Bool, [fn](Component& c, const OperationArg& a) {
            (static_cast<T&>(c).*fn)(std::get<bool>(a));
        });
    }
    TypeBuilder& Operation(std::string name, void (T::*fn)(int))
    {
        return Add(std::move(name), ArgKind::Int, [fn](Component& c, const OperationArg& a) {
            (static_cast<T&>(c).*fn)(std::get<int>(a));
        });
    }
    TypeBuilder& Operation(std::string name, void (T::*fn)(float))
    {
        return Add(std::move(name), ArgKind::Float, [fn](Component& c, const OperationArg& a) {
            (static_cast<T&>(c).*fn)(std::get<float>(a));
        });
    }
    TypeBuilder& Operation(std::string name, void (T::*fn)(std::string))
    {
        return Add(std::move(name), ArgKind::String, [fn](Component& c, const OperationArg& a) {
            (static_cast<T&>(c).*fn)(std::get<std::string>(a));
        });
    }
    /// An operation that is a timed routine: calling it starts the routine on the component's
    /// own object.
    TypeBuilder& Operation(std::string name, Routine (T::*fn)())
    {
        return Add(std::move(name), ArgKind::None, [fn](Component& c, const OperationArg&) {
            c.StartRoutine((static_cast<T&>(c).*fn)());
        });
    }

private:
    TypeBuilder& Add(std::string name, ArgKind kind,
                     std::function<void(Component&, const OperationArg&)> call)
    {
        m_type.m_operations.push_back({std::move(name), kind, std::move(call)});
        return *this;
    }
    ComponentType& m_type;
};

/// Every component type content may name. Each module registers its types once at start-up.
class ComponentRegistry
{
public:
    template <class T> TypeBuilder<T> Register(std::string name)
    {
        auto type = std::unique_ptr<ComponentType>(new ComponentType(name, typeid(T)));
        ComponentType& ref = *type;
        m_byName[name] = &ref;
        m_byType.emplace(std::type_index(typeid(T)), &ref);
        m_types.push_back(std::move(type));
        return TypeBuilder<T>(ref);
    }
    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(std::type_index type) const;
    const std::vector<std::unique_ptr<ComponentType>>& Types() const { return m_types; }

private:
    std::vector<std::unique_ptr<ComponentType>> m_types;
    std::unordered_map<std::string, const ComponentType*> m_byName;
    std::unordered_map<std::type_index, const ComponentType*> m_byType;
};

/// Formats a float the way scenario scripts print it: shortest text that reads back the same.
std::string FormatFloat(float v);

// Plain values.
template <> struct FieldCodec<bool>
{
    static bool Read(const ContentNode& n, LoadContext&,
                     std::function<void(bool&, const InstanceContext&)>& b)
    {
        if (!n.IsBool()) {
            n.Expected("true or false");
            return false;
        }
        const bool v = n.AsBool();
        b = [v](bool& m, const InstanceContext&) { m = v; };
        return true;
    }
    static std::string Print(bool v) { return v ? "true" : "false"; }
};

template <> struct FieldCodec<int>
{
    static bool ReadValue(const ContentNode& n, int& out)
    {
        if (!n.IsNumber()) {
            n.Expected("a whole number");
            return false;
        }
        const double d = n.AsNumber();
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max()) {
            n.Expected("a whole number from -2147483648 to 2147483647");
            return false;
        }
        out = static_cast<int>(d);
        return true;
    }
    static bool Read(const ContentNode& n, LoadContext&,
                     std::function<void(int&, const InstanceContext&)>& b)
    {
        int v = 0;
        if (!ReadValue(n, v))
            return false;
        b = [v](int& m, const InstanceContext&) { m = v; };
        return true;
    }
    static std::string Print(int v) { return std::to_string(v); }
};

template <> struct FieldCodec<float>
{
    static bool ReadValue(const ContentNode& n, float& out)
    {
        if (!n.IsNumber()) {
            n.Expected("a number");
            return false;
        }
        const double d = n.AsNumber();
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
            n.Expected("a finite number within the range of a float");
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }
    static bool Read(const ContentNode& n, LoadContext&,
                     std::function<void(float&, const InstanceContext&)>& b)
    {
        float v = 0;
        if (!ReadValue(n, v))
            return false;
        b = [v](float& m, const InstanceContext&) { m = v; };
        return true;
    }
    static std::string Print(float v) { return FormatFloat(v); }
};

template <> struct FieldCodec<std::string>
{
    static bool Read(const ContentNode& n, LoadContext&,
                     std::function<void(std::string&, const InstanceContext&)>& b)
    {
        if (!n.IsString()) {
            n.Expected("a string");
            return false;
        }
        std::string v = n.AsString();
        b = [v](std::string& m, const InstanceContext&) { m = v; };
        return true;
    }
    static std::string Print(const std::string& v) { return v; }
};

/// Reads an array of 2 to 4 numbers; `lo`..`hi` bounds every element.
bool ReadNumbers(const ContentNode& n, std::size_t minCount, std::size_t maxCount, float lo,
                 float hi, std::vector<float>& out);

template <> struct FieldCodec<Color>
{
    static bool Read(const ContentNode& n, LoadContext&,
                     std::function<void(Color&, const InstanceContext&)>& b)
    {
        std::vector<float> v;
        if (!ReadNumbers(n, 3, 4, 0.0f, 1.0f, v))
            return false;
        const Color c{v[0], v[1], v[2], v.size() == 4 ? v[3] : 1.0f};
        b = [c](Color& m, const InstanceContext&) { m = c; };
        return true;
    }
    static std::string Print(Color c)
    {
        return FormatFloat(c.r) + " " + FormatFloat(c.g) + " " + FormatFloat(c.b) + " " +
               FormatFloat(c.a);
    }
};

template <> struct FieldCodec<Vec2>
{
    static bool Read(const ContentNode& n, LoadContext&,
                     std::function<void(Vec2&, const InstanceContext&)>& b)
    {
        std::vector<float> v;
        if (!ReadNumbers(n, 2, 2, -std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::max(), v))
            return false;
        const Vec2 p{v[0], v[1]};
        b = [p](Vec2& m, const InstanceContext&) { m = p; };
        return true;
    }
    static std::string Print(Vec2 v) { return FormatFloat(v.x) + " " + FormatFloat(v.y); }
};

template <> struct FieldCodec<Vec3>
{
    static bool Read(const ContentNode& n, LoadContext&,
                     std::function<void(Vec3&, const InstanceContext&)>& b)
    {
        std::vector<float> v;
        if (!ReadNumbers(n, 2, 3, -std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::max(), v))
            return false;
        const Vec3 p{v[0], v[1], v.size() == 3 ? v[2] : 0.0f};
        b = [p](Vec3& m, const InstanceContext&) { m = p; };
        return true;
    }
    static std::string Print(Vec3 v)
    {
        return FormatFloat(v.x) + " " + FormatFloat(v.y) + " " + FormatFloat(v.z);
    }
};

/// Object references: a path resolved when the objects are made.
template <> struct FieldCodec<ObjectRef>
{
    static bool Read(const ContentNode& n, LoadContext& ctx,
                     std::function<void(ObjectRef&, const InstanceContext&)>& b)
    {
        if (!n.IsString()) {
            n.Expected("an object path");
            return false;
        }
        std::string path = n.AsString();
        ctx.RequirePath(n, path, "");
        b = [path](ObjectRef& m, const InstanceContext& ic) { m = ObjectRef(ic.Resolve(path)); };
        return true;
    }
    static std::string Print(const ObjectRef& r) { return r ? r.Get()->Path() : ""; }
};

/// A reference to a component of type C on the object at a path.
template <class C> struct FieldCodec<Ref<C>>
{
    static bool Read(const ContentNode& n, LoadContext& ctx,
                     std::function<void(Ref<C>&, const InstanceContext&)>& b)
    {
        if (!n.IsString()) {
            n.Expected("an object path");
            return false;
        }
        std::string path = n.AsString();
        ctx.RequirePath(n, path, ctx.TypeName(typeid(C)));
        b = [path](Ref<C>& m, const InstanceContext& ic) {
            Object* o = ic.Resolve(path);
            m = Ref<C>(o ? o->Get<C>() : nullptr);
        };
        return true;
    }
    static std::string Print(const Ref<C>& r) { return r ? r.GetObject()->Path() : ""; }
};

/// Shared assets (images, sound clips, templates, physics materials), named by their path in
/// the content folder. Every asset type has a `source` member: the path it was loaded from.
template <class A> struct FieldCodec<std::shared_ptr<A>>
{
    static bool Read(const ContentNode& n, LoadContext& ctx,
                     std::function<void(std::shared_ptr<A>&, const InstanceContext&)>& b)
    {
        if (!n.IsString()) {
            n.Expected("a content path");
            return false;
        }
        auto asset = std::static_pointer_cast<A>(std::const_pointer_cast<void>(
            ctx.Asset(n, typeid(std::remove_const_t<A>), n.AsString())));
        if (!asset)
            return false;
        b = [asset](std::shared_ptr<A>& m, const InstanceContext&) { m = asset; };
        return true;
    }
    static std::string Print(const std::shared_ptr<A>& a) { return a ? a->source : ""; }
};

/// A list of templates: either an array of template paths, or the path of a list file shared by
/// several scenes (see TemplateList).
template <> struct FieldCodec<std::vector<TemplateRef>>
{
    /// Loads the templates `n` names into `list`; false (with the problems recorded) when one of
    /// them is missing or broken. For a list file, `places` says where it names each one.
    static bool ReadList(const ContentNode& n, LoadContext& ctx, std::vector<TemplateRef>& list,
                         std::vector<std::string>& places)
    {
        if (n.IsString()) {
            auto file = std::static_pointer_cast<const TemplateList>(
                ctx.Asset(n, typeid(TemplateList), n.AsString()));
            if (!file)
                return false;
            list = file->templates;
            places = file->places;
            return true;
        }
        if (!n.IsArray()) {
            n.Expected("an array of template paths or the path of a template list file");
            return false;
        }
        bool ok = true;
        for (std::size_t i = 0; i < n.Size(); ++i) {
            const ContentNode& e = n.At(i);
            auto t = e.IsString() ? std::static_pointer_cast<const Prefab>(
                                        ctx.Asset(e, typeid(Prefab), e.AsString()))
                                  : nullptr;
            if (!e.IsString())
                e.Expected("a template path");
            ok = ok && t;
            list.push_back(t);
        }
        return ok;
    }
    static bool Read(const ContentNode& n, LoadContext& ctx,
                     std::function<void(std::vector<TemplateRef>&, const InstanceContext&)>& b)
    {
        std::vector<TemplateRef> list;
        std::vector<std::string> places;
        if (!ReadList(n, ctx, list, places))
            return false;
        b = [list](std::vector<TemplateRef>& m, const InstanceContext&) { m = list; };
        return true;
    }
    static std::string Print(const std::vector<TemplateRef>& v)
    {
        std::string s;
        for (const TemplateRef& t : v)
            s += (s.empty() ? "" : " ") + (t ? t->source : std::string());
        return s;
    }
};

/// A list of templates whose root objects each carry a component of type C, such as a list of
/// cars: read as a list of templates, and a template without a C is refused at load.
template <class C> struct TemplatesWith : std::vector<TemplateRef>
{
    TemplatesWith() = default;
    TemplatesWith(std::vector<TemplateRef> list) : std::vector<TemplateRef>(std::move(list)) {}
};

template <class C> struct FieldCodec<TemplatesWith<C>>
{
    static bool Read(const ContentNode& n, LoadContext& ctx,
                     std::function<void(TemplatesWith<C>&, const InstanceContext&)>& b)
    {
        std::vector<TemplateRef> list;
        std::vector<std::string> places;
        if (!FieldCodec<std::vector<TemplateRef>>::ReadList(n, ctx, list, places))
            return false;
        const std::string type = ctx.TypeName(typeid(C));
        bool ok = true;
        for (std::size_t i = 0; i < list.size(); ++i) {
            bool carries = false;
            for (const ComponentDef& c : list[i]->root.components)
                carries |= c.type == type;
            if (carries)
                continue;
            // Told where the template is named: in this file's array, or in the list file.
            const std::string problem = "the template " + Quoted(list[i]->source) + " has no " +
                                        type + " on its root object";
            if (i < places.size())
                ctx.Located(places[i] + ": " + problem);
            else
                n.At(i).Problem(problem);
            ok = false;
        }
        if (!ok)
            return false;
        b = [list](TemplatesWith<C>& m, const InstanceContext&) { m = list; };
        return true;
    }
    static std::string Print(const TemplatesWith<C>& v)
    {
        return FieldCodec<std::vector<TemplateRef>>::Print(v);
    }
};

/// One template whose root object carries a component of type C, such as the car a rival
/// drives: a template without a C is refused at load.
template <class C> struct TemplateWith : TemplateRef
{
    TemplateWith() = default;
    TemplateWith(TemplateRef t) : TemplateRef(std::move(t)) {}
};

template <class C> struct FieldCodec<TemplateWith<C>>
{
    static bool Read(const ContentNode& n, LoadContext& ctx,
                     std::function<void(TemplateWith<C>&, const InstanceContext&)>& b)
    {
        std::function<void(TemplateRef&, const InstanceContext&)> plain;
        if (!FieldCodec<TemplateRef>::Read(n, ctx, plain))
            return false;
        TemplateRef t;
        plain(t, InstanceContext({}, true));
        const std::string type = ctx.TypeName(typeid(C));
        bool carries = false;
        for (const ComponentDef& c : t->root.components)
            carries |= c.type == type;
        if (!carries) {
            n.Problem("the template " + Quoted(t->source) + " has no " + type +
                      " on its root object");
            return false;
        }
        b = [t](TemplateWith<C>& m, const InstanceContext&) { m = t; };
        return true;
    }
    static std::string Print(const TemplateWith<C>& t) { return t ? t->source : ""; }
};

/// The component of type C that content gives the root object of `prefab`, made apart from any
/// object with the template's field values (its object references empty): the way to read a
/// template that is data and never goes into the world. nullptr when the root carries no
/// component registered as `typeName`.
template <class C>
std::unique_ptr<C> ReadRootComponent(const Prefab& prefab, std::string_view typeName)
{
    for (const ComponentDef& def : prefab.root.components) {
        if (def.type != typeName)
            continue;
        std::unique_ptr<Component> made = def.make();
        const InstanceContext none({}, true);
        for (const FieldBinder& field : def.fields)
            field(*made, none);
        return std::unique_ptr<C>(static_cast<C*>(made.release()));
    }
    return nullptr;
}

/// Lists of any field type.
template <class E> struct FieldCodec<std::vector<E>>
{
    static bool Read(const ContentNode& n, LoadContext& ctx,
                     std::function<void(std::vector<E>&, const InstanceContext&)>& b)
    {
        if (!n.IsArray()) {
            n.Expected("an array");
            return false;
        }
        std::vector<std::function<void(E&, const InstanceContext&)>> binders(n.Size());
        bool ok = true;
        for (std::size_t i = 0; i < n.Size(); ++i)
            ok = FieldCodec<E>::Read(n.At(i), ctx, binders[i]) && ok;
        if (!ok)
            return false;
        b = [binders](std::vector<E>& m, const InstanceContext& ic) {
            m.assign(binders.size(), E{});
            for (std::size_t i = 0; i < binders.size(); ++i)
                binders[i](m[i], ic);
        };
        return true;
    }
    static std::string Print(const std::vector<E>& v)
    {
        std::string s;
        for (const E& e : v)
            s += (s.empty() ? "" : " ") + FieldCodec<E>::Print(e);
        return s;
    }
};

}
