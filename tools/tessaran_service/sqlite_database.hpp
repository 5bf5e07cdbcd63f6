#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaran::service {

// A failure reported by SQLite, with its primary result code (SQLITE_CORRUPT, SQLITE_BUSY, ...).
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One prepared statement of a connection. Parameters count from 1, columns from 0.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* connection, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, std::int64_t number);
    // True while a row is there to read; false once the statement has run to its end.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    std::string text(int column) const;
    std::int64_t integer(int column) const;

private:
    sqlite3* connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// One connection to a SQLite database file (":memory:" for a private one in memory).
class SqliteDatabase {
public:
    // Opens or creates the file. Throws SqliteError.
    explicit SqliteDatabase(const std::string& file);
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;

    // Runs statements that return no rows.
    void exec(const std::string& sql);
    SqliteStatement prepare(std::string_view sql) { return SqliteStatement(connection_, sql); }
    // The first column of the first row, as text; empty when there is no row.
    std::string value(std::string_view sql);

    // Runs work as one write transaction: everything it changed is committed together, or rolled
    // back when it throws (the exception passes on). A call inside work joins the transaction.
    void transaction(const std::function<void()>& work);

private:
    sqlite3* connection_ = nullptr;
    int depth_ = 0;
};

}  // namespace tessaran::service
