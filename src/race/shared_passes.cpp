/*
 * Keeps race passes brought in from elsewhere, in m_passes and, when a folder is given, as one
 * JSON file each. The constructor reloads that folder; Import takes a pass's text, checks it,
 * gives it an id and stores it, and ImportFile leads there too. Export goes the other way, from a
 * pass to a file in the documents folder. The free functions make a pass's label and file name and
 * list the pass files of a folder.
 */
#include "race/shared_passes.h"

#include "platform/core/files.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

namespace race {
namespace {

// Every id starts with this: the constructor takes in just the files named so, and Import skips
// past it to read an id's number.
constexpr std::string_view kPrefix = "imported-";

}

SharedPasses::SharedPasses(platform::World& world,
                           std::function<std::string(const std::string&)> contentVersion,
                           std::filesystem::path folder)
    : m_world(world), m_contentVersion(std::move(contentVersion)), m_folder(std::move(folder)),
      m_documents(platform::DocumentsFolder())
{
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // The error_code forms report failure instead of throwing, so a folder that does not exist
    // simply yields no files.
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(kPrefix) && it->path().extension() == ".json")
            files.push_back(it->path());
    }
    // Directory order is unspecified, so sorting keeps the list the same from start to start. It
    // goes by name, not number: imported-10 comes before imported-2.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        Entry entry;
        entry.id = file.stem().string();
        std::string problem;
        if (!platform::ReadPassFile(file, entry.pass, problem) || !Usable(entry.pass, problem)) {
            m_world.GetLog().Warn("imported pass " + file.filename().string() + ": " + problem);
            continue;
        }
        m_passes.push_back(std::move(entry));
    }
}

void SharedPasses::JoinWorld()
{
    m_world.SetService(this);
}

bool SharedPasses::Usable(const platform::PassData& pass, std::string& problem) const
{
    const std::string version = m_contentVersion ? m_contentVersion(pass.scene) : std::string{};
    // An empty version stands for an unknown scene; with no m_contentVersion set, every pass is
    // refused here.
    if (version.empty()) {
        problem = "this game has no race scene \"" + pass.scene + "\"";
        return false;
    }
    if (version != pass.content) {
        problem = "the pass was recorded on content version " + pass.content + ", this game's is " +
                  version;
        return false;
    }
    return true;
}

bool SharedPasses::Import(std::string_view text, std::string& problem, std::string* id)
{
    Entry entry;
    if (!platform::ReadPass(text, entry.pass, problem) || !Usable(entry.pass, problem))
        return false;
    // A pass already kept counts as a success: the caller gets the old id and no second file is
    // written.
    for (const Entry& kept : m_passes) {
        if (kept.pass == entry.pass) {
            if (id)
                *id = kept.id;
            return true;
        }
    }
    // Becomes one above the highest number in the list, so gaps are not refilled: imported-1 and
    // imported-4 give imported-5.
    int n = 1;
    for (const Entry& kept : m_passes)
        n = std::max(n, std::atoi(kept.id.c_str() + kPrefix.size()) + 1);
    entry.id = std::string(kPrefix) + std::to_string(n);
    // Written before the pass joins the list, so a failed write leaves m_passes unchanged.
    if (!m_folder.empty()) {
        if (!platform::WritePassFile(m_folder / (entry.id + ".json"), entry.pass, problem))
            return false;
        if (m_written)
            m_written();
    }
    if (id)
        *id = entry.id;
    m_passes.push_back(std::move(entry));
    return true;
}

bool SharedPasses::ImportFile(const std::filesystem::path& path, std::string& problem,
                              std::string* id)
{
    platform::PassData pass;
    if (!platform::ReadPassFile(path, pass, problem))
        return false;
    // Turned back into text so that a file passes through the same checks and duplicate search as
    // pasted text.
    return Import(platform::PassText(pass), problem, id);
}

bool SharedPasses::Export(const platform::PassData& pass, std::filesystem::path& file,
                          std::string& problem)
{
    if (m_documents.empty()) {
        problem = "there is no documents folder to write the pass into";
        return false;
    }
    // Set before the write, so the caller has the path even when writing fails.
    file = m_documents / SharedPassFileName(pass);
    if (!platform::WritePassFile(file, pass, problem))
        return false;
    if (m_exported)
        m_exported(file);
    return true;
}

void SharedPasses::OpenPicker() const
{
    if (m_picker)
        m_picker();
}

std::optional<SharedPasses::PickedFile> SharedPasses::TakePicked()
{
    std::optional<PickedFile> picked = std::move(m_picked);
    // A moved-from optional still holds a value, so without the reset the same pick would be taken
    // again.
    m_picked.reset();
    return picked;
}

const SharedPasses::Entry* SharedPasses::Find(std::string_view id) const
{
    for (const Entry& entry : m_passes)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

std::string SharedPassLabel(const platform::PassData& pass)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", static_cast<double>(pass.time));
    const std::string name = pass.driver.empty() ? std::string("someone") : pass.driver;
    return "RACE " + name + "'s " + pass.car + " (" + time + ")";
}

std::string SharedPassFileName(const platform::PassData& pass)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", static_cast<double>(pass.time));
    std::string car;
    // Capitals become hyphens too, and no path separator can reach the file name: "Red Car" gives
    // "-ed--ar".
    for (const char c : pass.car)
        car += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ? c : '-';
    return "dragrace-" + car + "-" + time + ".json";
}

std::vector<std::filesystem::path> PassFilesIn(const std::filesystem::path& folder,
                                               std::size_t most)
{
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Separate from ec, so that one unreadable entry is skipped without ending the loop.
        std::error_code fileError;
        if (it->path().extension() != ".json" || !it->is_regular_file(fileError))
            continue;
        const std::filesystem::file_time_type written = it->last_write_time(fileError);
        if (!fileError)
            found.emplace_back(written, it->path());
    }
    // The newest first; of two written at once, by name.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::filesystem::path> passes;
    for (const auto& [written, path] : found) {
        // Counts the passes that parsed, not the files tried, and stops reading once there are
        // enough. The content version is not checked here, so a listed pass can still be refused
        // by Import.
        if (passes.size() >= most)
            break;
        platform::PassData pass;
        std::string problem;
        if (platform::ReadPassFile(path, pass, problem))
            passes.push_back(path);
    }
    return passes;
}

}
