/*
 * Runs SQL on PostgreSQL through libpq and shares a bounded number of connections between threads.
 * A PgConnection sends statements with Exec, copies the rows into a SqlResult, and can listen on
 * channels and collect their notifications. PgPool lends connections: Take hands out a Lease,
 * whose end passes the connection to GiveBack for the next caller. Lost connections are repaired
 * in Take, by Reconnect, which also listens again on the remembered channels.
 */
#include "platform/server/postgres.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace platform {

namespace {

// libpq wants PQfinish even for a connection that failed to open; the handle sees to it on the
// early returns of Connect.
struct ConnectionCloser
{
    void operator()(PGconn* connection) const { PQfinish(connection); }
};

struct ResultClearer
{
    void operator()(PGresult* result) const { PQclear(result); }
};

using ConnectionHandle = std::unique_ptr<PGconn, ConnectionCloser>;
using ResultHandle = std::unique_ptr<PGresult, ResultClearer>;

std::string TrimmedMessage(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

ConnectionHandle Connect(const std::string& url, int timeoutSeconds, std::string& error)
{
    // At least 1, because libpq takes zero or a negative value as waiting without limit.
    const std::string timeout = std::to_string(std::max(1, timeoutSeconds));
    const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const char* values[] = {url.c_str(), timeout.c_str(), "dragrace-club", nullptr};
    // expand_dbname: the first value may be a whole connection string or URL.
    ConnectionHandle connection(PQconnectdbParams(keys, values, 1));
    if (!connection) {
        error = "out of memory";
        return nullptr;
    }
    // A failed attempt still gives a non-null object, so only the status tells whether it is
    // usable.
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        error = TrimmedMessage(PQerrorMessage(connection.get()));
        return nullptr;
    }
    // The server's notices ("relation already exists, skipping") are no news to the club.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

// PostgreSQL cuts identifiers to 63 bytes, hence the limit. Digits and capitals are refused too:
// "pass_done" is accepted, "pass_2" is not.
bool IsChannelName(std::string_view channel)
{
    return !channel.empty() && channel.size() < 64 &&
           std::all_of(channel.begin(), channel.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

}

// The url and timeout are kept for Reconnect, and channels holds the names that a new session must
// listen on again.
struct PgConnection::Impl
{
    std::string url;
    int timeoutSeconds = 10;
    ConnectionHandle connection;
    std::vector<std::string> channels;
};

// A SQL NULL, a row or column out of range and an empty string all give the same empty text.
std::string SqlResult::Text(std::size_t row, std::size_t column) const
{
    if (row >= rows.size() || column >= rows[row].size() || !rows[row][column])
        return "";
    return *rows[row][column];
}

std::int64_t SqlResult::Int(std::size_t row, std::size_t column, std::int64_t fallback) const
{
    const std::string text = Text(row, column);
    std::int64_t value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12" gives 12, while "12a", an empty text or a value too
    // large for 64 bits gives the fallback.
    if (text.empty() || code != std::errc() || end != text.data() + text.size())
        return fallback;
    return value;
}

// Follows the rules of Int, but "NaN" and "Infinity" parse as numbers and come back as non-finite
// values, not as the fallback.
double SqlResult::Real(std::size_t row, std::size_t column, double fallback) const
{
    const std::string text = Text(row, column);
    double value = 0.0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || code != std::errc() || end != text.data() + text.size())
        return fallback;
    return value;
}

PgConnection::PgConnection(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PgConnection::~PgConnection() = default;

std::unique_ptr<PgConnection> PgConnection::Open(const std::string& url, std::string& error,
                                                 int timeoutSeconds)
{
    auto impl = std::make_unique<Impl>();
    impl->url = url;
    impl->timeoutSeconds = timeoutSeconds;
    impl->connection = Connect(url, timeoutSeconds, error);
    if (!impl->connection)
        return nullptr;
    return std::unique_ptr<PgConnection>(new PgConnection(std::move(impl)));
}

SqlResult PgConnection::Exec(std::string_view sql, std::initializer_list<SqlValue> params)
{
    return Exec(sql, std::vector<SqlValue>(params));
}

// Parameters travel apart from the statement, which refers to them as $1, $2 and so on, so their
// text is not parsed as SQL. Failures are reported in the result with ok left unset.
SqlResult PgConnection::Exec(std::string_view sql, const std::vector<SqlValue>& params)
{
    SqlResult out;
    if (!m_impl->connection) {
        out.error = "not connected";
        return out;
    }
    // Holds pointers into the strings of params, which outlive the call below; a null pointer
    // sends SQL NULL.
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const SqlValue& value : params)
        values.push_back(value ? value->c_str() : nullptr);
    // libpq needs a terminating zero, which a string_view does not promise.
    const std::string statement(sql);
    ResultHandle result(PQexecParams(m_impl->connection.get(), statement.c_str(),
                                     static_cast<int>(values.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0));
    if (!result) {
        out.error = TrimmedMessage(PQerrorMessage(m_impl->connection.get()));
        return out;
    }
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        out.error = TrimmedMessage(PQresultErrorMessage(result.get()));
        // There is a SQLSTATE only when the server reported the error; a broken connection may
        // leave state empty.
        if (const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE))
            out.state = state;
        if (out.error.empty())
            out.error = TrimmedMessage(PQerrorMessage(m_impl->connection.get()));
        return out;
    }
    out.ok = true;
    const int rowCount = PQntuples(result.get());
    const int columnCount = PQnfields(result.get());
    out.rows.resize(static_cast<std::size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        auto& row = out.rows[static_cast<std::size_t>(r)];
        row.reserve(static_cast<std::size_t>(columnCount));
        for (int c = 0; c < columnCount; ++c) {
            // PQgetvalue gives an empty string for NULL as well, so only this test keeps the two
            // apart.
            if (PQgetisnull(result.get(), r, c))
                row.emplace_back();
            else
                row.emplace_back(
                    std::string(PQgetvalue(result.get(), r, c),
                                static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
        }
    }
    // Empty for commands that count no rows, such as LISTEN; an UPDATE of three rows gives "3".
    const char* tuples = PQcmdTuples(result.get());
    if (tuples && *tuples)
        out.affected = std::strtoll(tuples, nullptr, 10);
    return out;
}

// Reads libpq's last known state without asking the server, so a dropped connection shows only
// after some call on it has failed.
bool PgConnection::Alive() const
{
    return m_impl->connection && PQstatus(m_impl->connection.get()) == CONNECTION_OK;
}

// Anything but idle counts, including a failed transaction and the unknown state of a broken
// connection, which is why GiveBack checks Alive first.
bool PgConnection::InTransaction() const
{
    return m_impl->connection && PQtransactionStatus(m_impl->connection.get()) != PQTRANS_IDLE;
}

bool PgConnection::Reconnect()
{
    std::string error;
    // The old connection is closed whether or not the new one opens. On failure the channels stay
    // listed for the next attempt.
    m_impl->connection = Connect(m_impl->url, m_impl->timeoutSeconds, error);
    if (!m_impl->connection)
        return false;
    // Taken out first because Listen appends to the member list, which must not grow while it is
    // walked. Listen stands before && below so that the remaining channels are tried even after
    // one fails.
    const std::vector<std::string> channels = std::move(m_impl->channels);
    bool listening = true;
    for (const std::string& channel : channels)
        listening = Listen(channel) && listening;
    return listening;
}

bool PgConnection::Listen(std::string_view channel)
{
    if (!IsChannelName(channel))
        return false;
    // LISTEN takes no parameters; the channel is one of the program's own fixed names, checked
    // above to be lower-case letters and underscores.
    const SqlResult result = Exec("LISTEN " + std::string(channel));
    if (result.ok)
        m_impl->channels.emplace_back(channel);
    return result.ok;
}

std::vector<SqlNotification> PgConnection::WaitNotifications(std::chrono::milliseconds timeout)
{
    std::vector<SqlNotification> heard;
    PGconn* connection = m_impl->connection.get();
    if (!connection)
        return heard;
    const auto collect = [&] {
        while (PGnotify* note = PQnotifies(connection)) {
            heard.push_back({note->relname ? note->relname : "", note->extra ? note->extra : ""});
            PQfreemem(note);
        }
    };
    if (!PQconsumeInput(connection))
        return heard;
    // An earlier Exec may have read notifications into libpq's own buffer, where poll cannot see
    // them, so they are collected before waiting.
    collect();
    if (!heard.empty())
        return heard;
    pollfd socket{PQsocket(connection), POLLIN, 0};
    if (socket.fd < 0)
        return heard;
    // Clamped to 0 because poll waits forever on a negative timeout. It waits only once: other
    // traffic on the socket can end the wait early with nothing heard.
    if (poll(&socket, 1, static_cast<int>(std::max<long long>(0, timeout.count()))) > 0 &&
        PQconsumeInput(connection))
        collect();
    return heard;
}

}

namespace platform {

// Opens nothing yet. A size below 1 would leave Take waiting forever, so it becomes 1.
PgPool::PgPool(std::string url, int size) : m_url(std::move(url)), m_size(std::max(1, size)) {}

PgPool::~PgPool() = default;

PgPool::Lease::Lease(PgPool* pool, std::unique_ptr<PgConnection> connection)
    : m_pool(pool), m_connection(std::move(connection))
{}

PgPool::Lease::Lease(Lease&& other) noexcept
    : m_pool(other.m_pool), m_connection(std::move(other.m_connection))
{
    // Without a pool the source's destructor gives nothing back, so the connection is returned
    // once.
    other.m_pool = nullptr;
}

PgPool::Lease& PgPool::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        if (m_pool && m_connection)
            m_pool->GiveBack(std::move(m_connection));
        m_pool = other.m_pool;
        m_connection = std::move(other.m_connection);
        other.m_pool = nullptr;
    }
    return *this;
}

PgPool::Lease::~Lease()
{
    if (m_pool && m_connection)
        m_pool->GiveBack(std::move(m_connection));
}

// Blocks without a time limit until a connection is free or another may be opened. With size 2 and
// both lent out, a third caller waits for a lease to end.
PgPool::Lease PgPool::Take(std::string& error)
{
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return !m_free.empty() || m_open < m_size; });
    if (!m_free.empty()) {
        std::unique_ptr<PgConnection> connection = std::move(m_free.back());
        m_free.pop_back();
        // Reconnecting can take seconds and must not hold up other threads; GiveBack also locks
        // this mutex, so holding it here would deadlock.
        lock.unlock();
        if (!connection->Alive() && !connection->Reconnect()) {
            error = "the database cannot be reached";
            // The dead connection returns to the free list and still counts in m_open; a later
            // Take tries to reconnect it.
            GiveBack(std::move(connection));
            return {};
        }
        return Lease(this, std::move(connection));
    }
    // The place is claimed before unlocking, so threads opening at the same time cannot exceed
    // m_size. A failed open releases it below and wakes a waiter.
    ++m_open;
    lock.unlock();
    std::unique_ptr<PgConnection> connection = PgConnection::Open(m_url, error);
    if (!connection) {
        const std::lock_guard relock(m_mutex);
        --m_open;
        m_freed.notify_one();
        return {};
    }
    return Lease(this, std::move(connection));
}

void PgPool::GiveBack(std::unique_ptr<PgConnection> connection)
{
    // A lease that ended inside a transaction (a failed request) leaves none open.
    if (connection->Alive() && connection->InTransaction())
        connection->Exec("ROLLBACK");
    // Locked only after the rollback, which is a round trip to the server. A dead connection is
    // put back as it is.
    const std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(connection));
    m_freed.notify_one();
}

}
