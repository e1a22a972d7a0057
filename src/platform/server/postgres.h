#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One value handed to a query or read from its result, in PostgreSQL's text form; empty for
/// NULL.
using SqlValue = std::optional<std::string>;

/// What one statement gave back: its rows (each value in text form, NULL as empty) or why it
/// failed.
struct SqlResult
{
    bool ok = false;
    /// The server's message, or the connection's when the statement never reached it.
    std::string error;
    /// The five-character SQLSTATE of a failure ("40001", "23505"), empty when there is none.
    std::string state;
    std::vector<std::vector<SqlValue>> rows;
    /// Rows an INSERT, UPDATE or DELETE touched.
    std::int64_t affected = 0;

    /// The value at `row`, `column` ("" for NULL or out of range).
    std::string Text(std::size_t row, std::size_t column) const;
    /// The value as a whole number; `fallback` for NULL, out of range or not a number.
    std::int64_t Int(std::size_t row, std::size_t column, std::int64_t fallback = 0) const;
    /// The value as a double; `fallback` for NULL, out of range or not a number.
    double Real(std::size_t row, std::size_t column, double fallback = 0.0) const;
};

/// A notification a connection heard on a channel it listens to (NOTIFY, pg_notify).
struct SqlNotification
{
    std::string channel;
    std::string payload;
};

/// One connection to a PostgreSQL server through libpq. Every statement goes through the
/// extended protocol with its values as separate parameters ($1, $2, ...), so no text from
/// outside is ever part of a statement, and one call runs exactly one statement. Not shared
/// between threads: each thread opens its own.
class PgConnection
{
public:
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    /// Connects to `url` (postgresql://user@host:port/db, or libpq's key=value form); null with
    /// `error` set when the server cannot be reached or refuses. `timeoutSeconds` bounds the
    /// wait for the connection.
    static std::unique_ptr<PgConnection> Open(const std::string& url, std::string& error,
                                              int timeoutSeconds = 10);

    /// Runs one statement with its parameters, all in text form (NULL where empty).
    SqlResult Exec(std::string_view sql, const std::vector<SqlValue>& params = {});
    SqlResult Exec(std::string_view sql, std::initializer_list<SqlValue> params);

    /// False once the connection to the server is lost.
    bool Alive() const;
    /// True inside a transaction (BEGIN without its COMMIT or ROLLBACK yet).
    bool InTransaction() const;
    /// Connects again after a loss, to the same server; false when it still cannot.
    bool Reconnect();

    /// Starts listening on `channel` (a fixed name of the program's, never text from outside).
    bool Listen(std::string_view channel);
    /// Waits up to `timeout` for notifications and returns those that came (none on a timeout
    /// or a lost connection).
    std::vector<SqlNotification> WaitNotifications(std::chrono::milliseconds timeout);

private:
    struct Impl;
    explicit PgConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

/// Connections to one server shared by threads: a thread takes one for a while (a request's
/// statements) and gives it back. At most `size` are open; a thread that finds all taken waits.
/// A connection found lost is opened again when taken.
class PgPool
{
public:
    PgPool(std::string url, int size);
    ~PgPool();
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;

    /// A taken connection; given back when the lease goes.
    class Lease
    {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        explicit operator bool() const { return m_connection != nullptr; }
        PgConnection& operator*() const { return *m_connection; }
        PgConnection* operator->() const { return m_connection.get(); }

    private:
        friend class PgPool;
        Lease(PgPool* pool, std::unique_ptr<PgConnection> connection);
        PgPool* m_pool = nullptr;
        std::unique_ptr<PgConnection> m_connection;
    };

    /// Takes a connection, opening one if none is free and fewer than `size` are open; an
    /// empty lease with `error` set when the server cannot be reached.
    Lease Take(std::string& error);

private:
    void GiveBack(std::unique_ptr<PgConnection> connection);

    std::string m_url;
    int m_size;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<PgConnection>> m_free;
    int m_open = 0;
};

}
