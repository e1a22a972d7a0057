#pragma once

#include "platform/server/postgres.h"

#include <memory>
#include <string>

namespace clubtest {

/// A database of its own for one test, on the throwaway PostgreSQL that the tests' fixture
/// started (its URL in the file that DRAGRACE_CLUB_DB_STATE names); dropped when it goes.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    /// Empty when the server could not be reached or the database made; `Problem` says why.
    const std::string& Url() const { return m_url; }
    const std::string& Problem() const { return m_problem; }
    /// A new connection to it.
    std::unique_ptr<platform::PgConnection> Connect() const;

private:
    std::string m_adminUrl;
    std::string m_name;
    std::string m_url;
    std::string m_problem;
};

/// The URL of the throwaway server's own database ("postgres"); empty when there is none.
std::string AdminUrl(std::string& problem);

/// `url` with its database replaced by `database`.
std::string WithDatabase(const std::string& url, const std::string& database);

}
