/*
 * Checks how the content folder is chosen: LocateContent weighs the option, the variable and a
 * list of candidates, and answers with a folder or a problem text. Those searches run on real
 * folders in a temporary place, while the list from ContentCandidates is checked as plain paths.
 */
#include "app/content_location.h"

#include "../support/temp_folder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using app::LocateContent;

class ContentLocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "installed");
        fs::create_directories(m_dir / "given");
    }

    const testsupport::TempFolder m_folder{"dragrace_location"};
    // Initialised from m_folder, so it must stay declared after it.
    const fs::path m_dir = m_folder.Path();
};

TEST_F(ContentLocation, TheFirstFolderThatExistsWinsAfterTheOptionAndTheVariable)
{
    // Only "installed" exists among these, so the search has to pass over a missing first
    // candidate.
    const std::vector<fs::path> candidates{m_dir / "beside", m_dir / "installed", m_dir / "source"};
    EXPECT_EQ(LocateContent("", nullptr, candidates).folder, m_dir / "installed");
    EXPECT_EQ(LocateContent("", "", candidates).folder, m_dir / "installed")
        << "an empty variable is no folder given";
    EXPECT_EQ(LocateContent("", (m_dir / "given").c_str(), candidates).folder, m_dir / "given");
    // The variable names a missing folder here, which does not matter once the option is given.
    EXPECT_EQ(
        LocateContent((m_dir / "given").string(), (m_dir / "nothing").c_str(), candidates).folder,
        m_dir / "given");
}

TEST_F(ContentLocation, NoFolderNamesEveryPlaceLookedIn)
{
    const std::vector<fs::path> candidates{m_dir / "a", m_dir / "b", m_dir / "c"};
    const app::ContentLocation found = LocateContent("", nullptr, candidates);
    EXPECT_TRUE(found.folder.empty());
    EXPECT_EQ(found.problem, "cannot find the content folder: looked in " + (m_dir / "a").string() +
                                 ", " + (m_dir / "b").string() + " and " + (m_dir / "c").string() +
                                 "; give one with --content DIR or DRAGRACE_CONTENT");
}

TEST_F(ContentLocation, TheProgramLooksBesideItselfThenUnderItsInstallPrefix)
{
    // The install prefix is the parent of the program's folder: /opt/game/bin gives /opt/game,
    // then share/dragrace/content below it.
    const std::vector<fs::path> candidates = app::ContentCandidates("/opt/game/bin");
    ASSERT_GE(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], fs::path("/opt/game/bin/content"));
    EXPECT_EQ(candidates[1], fs::path("/opt/game/share/dragrace/content"));
    EXPECT_EQ(candidates.back(), fs::path(DRAGRACE_CONTENT_DIR));
}

}
