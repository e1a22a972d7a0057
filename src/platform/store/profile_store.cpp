/*
 * Keeps the whole profile in a map in memory and passes changes on to a writer. Open takes the
 * owner lock, reads the file into the map, then gives the opened file, a copy of the keys and the
 * lock to the writer. Getters go through Find and setters through Set, which also records each
 * real change in a batch; EndFrame, Flush and the destructor submit that batch and log what the
 * writer reported. Without a writer the same calls work on the map alone and nothing is saved.
 */
#include "platform/store/profile_store.h"

#include "platform/core/std_compat.h"
#include "platform/core/text.h"
#include "platform/store/profile_lock.h"
#include "platform/store/profile_opening.h"
#include "platform/store/profile_sqlite.h"
#include "platform/store/profile_writer.h"

#include <SDL.h>

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

// The profile store: every key in memory, a frame's changes handed to the writer.

namespace platform {
using namespace store_detail;

namespace {

// These numbers must follow the order of the alternatives in Value, because they are set beside
// index() and passed to KindName: KindOf<float>() is 1, which names "a float".
template <typename T> std::size_t KindOf()
{
    if constexpr (std::is_same_v<T, int>)
        return 0;
    else if constexpr (std::is_same_v<T, float>)
        return 1;
    else
        return 2;
}

// Floats compare by their bits. With ==, a stored NaN would count as changed at each write, and a
// change from 0.0f to -0.0f would be dropped.
template <typename T> bool SameValue(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, float>)
        return BitCast<std::uint32_t>(a) == BitCast<std::uint32_t>(b);
    else
        return a == b;
}

}

struct ProfileStore::Impl
{
    explicit Impl(Log& log) : log(log) {}

    // Null stands both for a missing key and for one of another kind, so the getters give their
    // default in either case; only the second is reported.
    template <typename T> const T* Find(std::string_view key) const
    {
        const auto it = values.find(key);
        if (it == values.end())
            return nullptr;
        if (const T* value = std::get_if<T>(&it->second))
            return value;
        // A key still in fromFile got its kind from the file, so the mismatch is only warned
        // about. Otherwise this session wrote it, and the game contradicts itself.
        if (fromFile.contains(key))
            Outlandish(it->first, it->second.index(), KindOf<T>());
        else
            Misuse(it->first, it->second.index(), KindOf<T>());
        return nullptr;
    }

    template <typename T> void Set(std::string_view key, T value)
    {
        auto it = values.find(key);
        if (it == values.end()) {
            it = values.emplace(std::string(key), Value(std::move(value))).first;
        } else if (T* held = std::get_if<T>(&it->second)) {
            // An equal value queues nothing for the writer, but it still settles the kind. If the
            // file holds 500 and the game sets the int 500, a later SetFloat on that key is
            // refused.
            if (SameValue(*held, value)) {
                fromFile.erase(it->first);
                return;
            }
            *held = std::move(value);
        } else if (fromFile.contains(key)) {
            // The file's kind was not the game's: the game's write puts the key right.
            it->second = Value(std::move(value));
        } else {
            Misuse(it->first, it->second.index(), KindOf<T>());
            return;
        }
        fromFile.erase(it->first);
        // A key written several times in a frame keeps one entry with the last value: 100, then
        // 150, is submitted as 150.
        dirty.insert_or_assign(it->first, it->second);
    }

    // The game's own mistake: it used a key with two kinds in this session.
    void Misuse(const std::string& key, std::size_t held, std::size_t used) const
    {
        assert(false && "a profile key is used with another kind than the one it holds");
        // Both kinds of report share this set, so a key is warned about once per session,
        // whichever comes first.
        if (!misused.insert(key).second)
            return;
        log.Warn("profile key " + Quoted(key) + " holds " + KindName(held) + " but is used as " +
                 KindName(used) + ": such reads give the default and such writes are refused");
    }

    // A key the file gave another kind than the game uses (a hand-edited or damaged file).
    void Outlandish(const std::string& key, std::size_t held, std::size_t used) const
    {
        if (!misused.insert(key).second)
            return;
        log.Warn("profile key " + Quoted(key) + " holds " + KindName(held) +
                 " in the file but the game keeps " + KindName(used) +
                 " there: it reads as never written until the game writes it");
    }

    void Forward()
    {
        if (writer) {
            writer->Submit(dirty);
            TakeReports();
        } else {
            // Nobody takes the batch here, so it would otherwise keep a second copy of every
            // changed key.
            dirty.clear();
        }
    }

    // Needs a writer: callers check for null first. Logging here keeps the writer's messages on
    // the calling thread.
    void TakeReports()
    {
        for (const Report& report : writer->TakeReports()) {
            if (report.warning)
                log.Warn(report.text);
            else
                log.Info(report.text);
        }
    }

    // Held by reference and still used in the store's destructor, so the log must outlive the
    // store.
    Log& log;
    KeyMap values;
    // Keys as the file gave them, not yet written by this session: a kind the game does not
    // expect there is the file's fault, not the game's.
    std::unordered_set<std::string, KeyHash, std::equal_to<>> fromFile;
    KeyMap dirty; // the keys changed in this frame, with their new values
    // Mutable because Find is const and still has to remember which keys were reported.
    mutable std::unordered_set<std::string, KeyHash, std::equal_to<>> misused;
    std::unique_ptr<Writer> writer; // null for a store in memory only
};

ProfileStore::ProfileStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

ProfileStore::~ProfileStore()
{
    if (!m_impl->writer)
        return;
    // Submitting comes before Stop so that changes made since the last EndFrame are included; the
    // reports are taken last to catch those made while stopping.
    m_impl->writer->Submit(m_impl->dirty);
    m_impl->writer->Stop();
    m_impl->TakeReports();
}

std::unique_ptr<ProfileStore> ProfileStore::Open(const std::filesystem::path& file, Log& log)
{
    auto lock = std::make_unique<OwnerLock>();
    std::string holder;
    // The lock comes before the file is opened, since opening may move an unreadable file aside,
    // which must not happen under another running copy.
    if (lock->Acquire(file, holder) == OwnerLock::Result::Taken) {
        log.Error("the profile " + file.string() + " is being played by another copy of the game" +
                  (holder.empty() ? "" : " (" + holder + ")") + ": close that one first");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(log);
    FileOpening opening = OpenProfileFile(file, true);
    if (!opening.newer.empty()) {
        log.Error(opening.newer);
        return nullptr;
    }
    if (opening.file)
        lock->GuardNewFile();
    for (const std::string& line : opening.movedAside)
        log.Warn(line);
    for (const std::string& line : opening.notes)
        log.Warn(line);
    if (!opening.file)
        log.Warn(OutageText(file, opening.problem, opening.readProfile));
    // Copied, not moved: the same keys are handed to the writer below.
    impl->values = opening.keys;
    for (const auto& [key, value] : impl->values)
        impl->fromFile.insert(key);
    try {
        // Worked out before opening.file is moved away. It is true only when no file could be
        // opened and no profile was read; a readable profile in a read-only folder gives false.
        const bool startedFromNothing = !opening.file && !opening.readProfile;
        impl->writer =
            std::make_unique<Writer>(file, std::move(opening.file), std::move(opening.keys),
                                     startedFromNothing, std::move(lock));
    } catch (const std::system_error& error) {
        // The writer stays null, so play goes on as with a store in memory.
        log.Warn(std::string("cannot start the profile writer (") + error.what() +
                 "): this session's progress is kept in memory only");
    }
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<ProfileStore>(new ProfileStore(std::move(impl)));
}

std::unique_ptr<ProfileStore> ProfileStore::OpenInMemory(Log& log)
{
    return std::unique_ptr<ProfileStore>(new ProfileStore(std::make_unique<Impl>(log)));
}

std::filesystem::path ProfileStore::DefaultPath()
{
    char* folder = SDL_GetPrefPath("dragrace", "dragrace");
    if (folder == nullptr)
        return "profile.db";
    std::filesystem::path path = std::filesystem::path(folder) / "profile.db";
    // SDL allocated the string, so SDL must free it, after the path has copied it.
    SDL_free(folder);
    return path;
}

int ProfileStore::GetInt(std::string_view key) const
{
    const int* value = m_impl->Find<int>(key);
    return value ? *value : 0;
}

float ProfileStore::GetFloat(std::string_view key) const
{
    const float* value = m_impl->Find<float>(key);
    return value ? *value : 0.0f;
}

std::string ProfileStore::GetString(std::string_view key) const
{
    const std::string* value = m_impl->Find<std::string>(key);
    return value ? *value : std::string();
}

void ProfileStore::SetInt(std::string_view key, int value)
{
    m_impl->Set(key, value);
}

void ProfileStore::SetFloat(std::string_view key, float value)
{
    m_impl->Set(key, value);
}

void ProfileStore::SetString(std::string_view key, std::string_view value)
{
    // The copy gives the map its own text, so the caller's view need not outlive the call.
    m_impl->Set(key, std::string(value));
}

void ProfileStore::JoinWorld(World& world)
{
    world.SetService(this);
    world.AddSystem(*this);
}

void ProfileStore::EndFrame()
{
    m_impl->Forward();
}

void ProfileStore::Flush()
{
    if (!m_impl->writer)
        return;
    // This frame's batch goes in first so that the wait covers it; taking the reports afterwards
    // logs any failure before Flush returns.
    m_impl->writer->Submit(m_impl->dirty);
    m_impl->writer->Flush();
    m_impl->TakeReports();
}

std::uint64_t ProfileStore::FileChanges() const
{
    return m_impl->writer ? m_impl->writer->FileChanges() : 0;
}

void ProfileStore::RequestCheckpoint()
{
    if (m_impl->writer)
        m_impl->writer->RequestCheckpoint();
}

}
