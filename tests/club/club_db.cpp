/*
 * Gives a test a PostgreSQL database of its own and drops it afterwards. The constructor reads the
 * server's URL from the state file, creates the database over a short-lived connection and sets
 * m_url last, so an empty URL marks a failure whose reason is in m_problem. The destructor goes by
 * m_name: when it is empty there is nothing to drop.
 */
#include "club_db.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>

#include <unistd.h>

namespace clubtest {

std::string AdminUrl(std::string& problem)
{
    const char* state = std::getenv("DRAGRACE_CLUB_DB_STATE");
    if (!state || !*state) {
        problem = "DRAGRACE_CLUB_DB_STATE is not set: run the club tests through ctest, whose "
                  "fixture starts a throwaway PostgreSQL";
        return "";
    }
    std::ifstream in(state);
    std::string url;
    if (!std::getline(in, url) || url.empty()) {
        problem = std::string("no PostgreSQL URL in ") + state;
        return "";
    }
    return url;
}

std::string WithDatabase(const std::string& url, const std::string& database)
{
    const std::size_t slash = url.rfind('/');
    return url.substr(0, slash + 1) + database;
}

TestDatabase::TestDatabase()
{
    m_adminUrl = AdminUrl(m_problem);
    if (m_adminUrl.empty())
        return;
    static std::atomic<int> counter{0};
    std::random_device random;
    // Made of digits and letters only: CREATE DATABASE takes no parameters.
    m_name = "club_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
             std::to_string(random() % 1000000);
    auto admin = platform::PgConnection::Open(m_adminUrl, m_problem);
    if (!admin)
        return;
    const platform::SqlResult made = admin->Exec("CREATE DATABASE " + m_name);
    if (!made.ok) {
        m_problem = made.error;
        // Without a name the destructor leaves the server alone, so it cannot drop a database this
        // object did not make.
        m_name.clear();
        return;
    }
    m_url = WithDatabase(m_adminUrl, m_name);
}

TestDatabase::~TestDatabase()
{
    if (m_name.empty())
        return;
    std::string error;
    // FORCE ends sessions still open on the database; PostgreSQL would otherwise refuse to drop
    // it.
    if (auto admin = platform::PgConnection::Open(m_adminUrl, error))
        admin->Exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
}

std::unique_ptr<platform::PgConnection> TestDatabase::Connect() const
{
    std::string error;
    return platform::PgConnection::Open(m_url, error);
}

}
